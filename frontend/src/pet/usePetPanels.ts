// What is open over the character (the menu, the hover chat), whether it is being dragged, and
// whether the menu shows it pinned on top. `now` holds the latest values for handlers that run
// after an await.
import { useRef, useState } from 'react';

export function usePetPanels() {
  const [dragging, setDragging] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [chatOpen, setChatOpen] = useState(false);
  const [pinned, setPinned] = useState(true);
  const now = useRef({ dragging, menuOpen, chatOpen });
  now.current = { dragging, menuOpen, chatOpen };
  return {
    dragging,
    setDragging,
    menuOpen,
    setMenuOpen,
    chatOpen,
    setChatOpen,
    pinned,
    setPinned,
    now,
  };
}

export type PetPanels = ReturnType<typeof usePetPanels>;
