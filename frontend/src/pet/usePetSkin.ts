// The character's skin as the main window's settings choose it, followed while the page is open.
import { useEffect, useState } from 'react';
import { isDesktop } from '../platform';
import { getPetSkin, onPetSkinChanged } from './petBridge';

export function usePetSkin(): string {
  const [skin, setSkin] = useState('light');
  useEffect(() => {
    if (!isDesktop) return;
    let live = true;
    void getPetSkin().then((s) => {
      if (live && s !== null) setSkin(s);
    });
    const off = onPetSkinChanged((s) => setSkin(s));
    return () => {
      live = false;
      off();
    };
  }, []);
  return skin;
}
