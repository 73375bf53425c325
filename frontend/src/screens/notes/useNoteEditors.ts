// The open text editors of the board, by note id. The user edits one note at a time, but a
// refused text comes back in its own editor while another one is open.
import { useCallback, useState } from 'react';

/** An open text editor: what it holds, and whether it takes the focus when it appears. */
export type Editor = { text: string; focus: boolean };

export function useNoteEditors() {
  const [editing, setEditing] = useState<Record<string, Editor>>({});
  const openEditor = (id: string, text: string) =>
    setEditing((open) => ({ ...open, [id]: { text, focus: true } }));
  const closeEditor = (id: string) =>
    setEditing((open) => {
      if (!(id in open)) return open;
      const rest = { ...open };
      delete rest[id];
      return rest;
    });
  /** The text the user typed into the open editor of `id`. */
  const typeInto = (id: string, editor: Editor, text: string) =>
    setEditing((open) => ({ ...open, [id]: { ...editor, text } }));
  /** A refused text reopens its editor, unless one is open there already holding newer typing. */
  const reopenRefused = useCallback(
    (id: string, typed: string) =>
      setEditing((open) =>
        id in open
          ? open
          : { ...open, [id]: { text: typed, focus: Object.keys(open).length === 0 } },
      ),
    [],
  );
  return { editing, openEditor, closeEditor, typeInto, reopenRefused };
}

export type NoteEditors = ReturnType<typeof useNoteEditors>;
