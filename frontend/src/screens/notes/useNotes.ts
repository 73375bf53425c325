// The board's notes and their one way to the gateway: every change shows at once and is saved
// straight away; a refused change is put back to what the gateway last accepted.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { notesApi } from '../../gateway';
import { createLogger } from '../../logging';
import { showConfirm } from '../../ui/confirm';
import { showToast } from '../../ui/toast';
import { WARNING_MS, httpStatusOf, newNotePlace, normaliseNote, type Note } from './notes';
import type { NoteEditors } from './useNoteEditors';

const log = createLogger('Notes');

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Throws unless the gateway confirmed the call. */
function confirmed(answer: unknown): void {
  const a = answer as { success?: unknown; error?: unknown } | undefined;
  if (a?.success !== true) throw new Error(typeof a?.error === 'string' ? a.error : 'refused');
}

export function useNotes({ openEditor, closeEditor, reopenRefused }: NoteEditors) {
  const { t } = useTranslation();
  const [notes, setNotes] = useState<Note[]>([]);
  const [loading, setLoading] = useState(true);
  const notesRef = useRef(notes);
  notesRef.current = notes;
  /** What the gateway last accepted of each note: a refused change goes back to it. */
  const stored = useRef(new Map<string, Note>());
  /** The stacking order the next raised note takes. */
  const nextZ = useRef(1);
  const creating = useRef(false);

  useEffect(() => {
    let live = true;
    notesApi
      .list()
      .then((list) => {
        if (!live) return;
        const loaded = list.map(normaliseNote).filter((n): n is Note => n !== null);
        for (const note of loaded) stored.current.set(note.id, note);
        nextZ.current = loaded.reduce((top, n) => Math.max(top, n.zIndex), 0) + 1;
        setNotes(loaded);
      })
      .catch((error) => {
        log.error(`加载便签失败: ${messageOf(error)}`);
        showToast(t('notes.loadFailed'), 'error', 3000);
      })
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [t]);

  /** Shows a change at once, without saving it. */
  const patch = (id: string, changes: Partial<Note>) =>
    setNotes((list) => list.map((n) => (n.id === id ? { ...n, ...changes } : n)));

  const save = useCallback(
    async (id: string, changes: Partial<Note>) => {
      try {
        confirmed(await notesApi.update(id, changes));
        const base = stored.current.get(id);
        if (base) stored.current.set(id, { ...base, ...changes });
      } catch (error) {
        log.error(`保存便签失败 ${id}: ${messageOf(error)}`);
        const status = httpStatusOf(error);
        if (status === 404) {
          showToast(t('notes.notFound'), 'error', 3000);
          return;
        }
        // Fields changed again meanwhile keep the newer value; the others go back.
        const base = stored.current.get(id);
        if (base) {
          setNotes((list) =>
            list.map((n) => {
              if (n.id !== id) return n;
              const undo: Partial<Note> = {};
              for (const key of Object.keys(changes) as (keyof Note)[]) {
                if (n[key] === changes[key]) Object.assign(undo, { [key]: base[key] });
              }
              return { ...n, ...undo };
            }),
          );
        }
        if (status === 413) showToast(t('notes.tooLarge'), 'error', 3500);
        else showToast(t('notes.saveFailed'), 'error', 3000);
        const typed = changes.content;
        // An editor open on the note already holds newer typing; the focus stays where it is.
        if (typeof typed === 'string') reopenRefused(id, typed);
      }
    },
    [t, reopenRefused],
  );

  /** Shows a change at once and saves it. */
  const change = (id: string, changes: Partial<Note>) => {
    patch(id, changes);
    void save(id, changes);
  };

  /** A new empty note at a free place of a board of `width` × `height`, its editor open. */
  const create = async (width: number, height: number) => {
    if (creating.current) return;
    creating.current = true;
    const place = newNotePlace(width, height);
    const zIndex = nextZ.current++;
    try {
      const answer = await notesApi.create({
        content: '',
        attachments: [],
        ...place,
        color: 'yellow',
        zIndex,
      });
      const note = answer?.success === true ? normaliseNote(answer.data) : null;
      if (note) {
        stored.current.set(note.id, note);
        setNotes((list) => [...list, note]);
        openEditor(note.id, note.content);
      }
    } catch (error) {
      log.error(`新建便签失败: ${messageOf(error)}`);
      const tooLarge = httpStatusOf(error) === 413;
      showToast(t(tooLarge ? 'notes.tooLarge' : 'notes.createFailed'), 'error', WARNING_MS);
    } finally {
      creating.current = false;
    }
  };

  const remove = async (note: Note) => {
    const ok = await showConfirm({
      title: t('notes.deleteTitle'),
      message: t('notes.deleteMessage'),
      type: 'danger',
      confirmText: t('notes.deleteConfirm'),
      cancelText: t('common.cancel'),
    });
    if (!ok) return;
    setNotes((list) => list.filter((n) => n.id !== note.id));
    closeEditor(note.id);
    try {
      confirmed(await notesApi.remove(note.id));
      stored.current.delete(note.id);
    } catch (error) {
      log.error(`删除便签失败 ${note.id}: ${messageOf(error)}`);
      if (httpStatusOf(error) === 404) {
        stored.current.delete(note.id);
        showToast(t('notes.notFound'), 'error', 3000);
        return;
      }
      // Still stored: the card comes back as the gateway holds it.
      const back = stored.current.get(note.id) ?? note;
      setNotes((list) => (list.some((n) => n.id === note.id) ? list : [...list, back]));
      showToast(t('notes.deleteFailed'), 'error', 3000);
    }
  };

  /** The editor closed on `text`: saved when it changed the note. */
  const finishEditing = (note: Note, text: string) => {
    closeEditor(note.id);
    if (text === note.content) return;
    change(note.id, { content: text });
  };

  return { notes, loading, notesRef, nextZ, patch, save, change, create, remove, finishEditing };
}

export type NotesStore = ReturnType<typeof useNotes>;
