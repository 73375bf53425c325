// Attaching files to a note through the page's hidden file input: at most MAX_ATTACHMENTS, each
// read as base64 and saved with the note.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { showToast } from '../../ui/toast';
import { MAX_ATTACHMENTS, WARNING_MS, pickFiles, type Note, type NoteAttachment } from './notes';
import type { NotesStore } from './useNotes';

function readBase64(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result ?? '');
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(file);
  });
}

export function useNoteAttachments({ notesRef, change }: NotesStore) {
  const { t } = useTranslation();
  const fileInput = useRef<HTMLInputElement>(null);
  const attachTo = useRef<string | null>(null);

  const setAttachments = (note: Note, attachments: NoteAttachment[]) =>
    change(note.id, { attachments });

  const chooseFiles = (note: Note) => {
    if (note.attachments.length >= MAX_ATTACHMENTS) {
      showToast(t('notes.tooManyAttachments', { max: MAX_ATTACHMENTS }), 'warning', 3000);
      return;
    }
    attachTo.current = note.id;
    fileInput.current?.click();
  };

  const takeFiles = async (files: File[]) => {
    const note = notesRef.current.find((n) => n.id === attachTo.current);
    attachTo.current = null;
    if (!note || files.length === 0) return;
    const { taken, warnings } = pickFiles(note.attachments, files);
    for (const w of warnings) showToast(t(w.key, w.params), 'warning', WARNING_MS);
    const added: NoteAttachment[] = [];
    for (const file of taken) {
      try {
        const base64 = await readBase64(file);
        added.push({
          name: file.name,
          type: file.type || 'application/octet-stream',
          size: file.size,
          base64,
        });
      } catch {
        showToast(t('notes.attachmentReadFailed', { name: file.name }), 'error', WARNING_MS);
      }
    }
    if (added.length === 0) return;
    const current = notesRef.current.find((n) => n.id === note.id) ?? note;
    setAttachments(current, [...current.attachments, ...added]);
  };

  /** Removes the attachment at `index`. */
  const removeAttachment = (note: Note, index: number) =>
    setAttachments(
      note,
      note.attachments.filter((_, i) => i !== index),
    );

  return { fileInput, chooseFiles, takeFiles, removeAttachment };
}
