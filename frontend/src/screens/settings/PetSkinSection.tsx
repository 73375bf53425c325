// The settings page's pet skin: automatic (after the theme), light, dark or summer.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { getPetSkinPref, setPetSkinPref } from '../../pet';
import * as S from './styles';

const PET_SKINS = ['auto', 'light', 'dark', 'summer'] as const;

export function PetSkinSection() {
  const { t } = useTranslation();
  const [petSkin, setPetSkin] = useState<string>('auto');
  useEffect(() => {
    let live = true;
    void getPetSkinPref().then((pref) => live && setPetSkin(pref || 'auto'));
    return () => {
      live = false;
    };
  }, []);

  return (
    <S.Group data-section="pet-skin">
      <h3>{t('settings.petSkin.title')}</h3>
      <S.Tiles role="radiogroup" aria-label={t('settings.petSkin.title')}>
        {PET_SKINS.map((pref) => (
          <S.Tile
            key={pref}
            type="button"
            role="radio"
            aria-checked={petSkin === pref}
            $chosen={petSkin === pref}
            data-skin={pref}
            onClick={() => {
              setPetSkin(pref);
              void setPetSkinPref(pref);
            }}
          >
            {t(`settings.petSkin.${pref}`)}
          </S.Tile>
        ))}
      </S.Tiles>
    </S.Group>
  );
}
