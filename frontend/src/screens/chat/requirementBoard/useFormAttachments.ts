// The attachments of the requirement form: the stored ones of the item and the files added, each
// uploaded one after the other in the order offered, at most MAX_FILES; local previews of images
// are released with the form.
import { useEffect, useRef, useState } from 'react';
import { requirementsApi } from '../../../gateway';
import { openStored, type OpenAttachment } from './open';
import {
  MAX_FILES,
  MAX_FILE_MB,
  errorText,
  isImage,
  localUid,
  pickBoardFiles,
  savedEntry,
  type PendingAttachment,
  type Requirement,
} from './board';

/** `k`: the board's texts; `setError`: the form's error line. */
export function useFormAttachments(
  item: Requirement | undefined,
  k: (key: string, options?: Record<string, unknown>) => string,
  setError: (error: string) => void,
  onOpen: OpenAttachment,
) {
  const [entries, setEntries] = useState<PendingAttachment[]>(() =>
    (item?.attachments ?? []).map(savedEntry),
  );
  const uploads = useRef<Promise<void>>(Promise.resolve());
  const entriesRef = useRef(entries);
  entriesRef.current = entries;

  // Local previews of images being uploaded are released with the form.
  useEffect(
    () => () => {
      for (const e of entriesRef.current) if (e.previewUrl) URL.revokeObjectURL(e.previewUrl);
    },
    [],
  );

  const change = (uid: string, fields: Partial<PendingAttachment>) =>
    setEntries((list) => list.map((e) => (e.uid === uid ? { ...e, ...fields } : e)));

  const upload = async (uid: string, file: File) => {
    try {
      const answer = await requirementsApi.uploadAttachment(file, file.name);
      const data = answer?.data;
      if (!data?.id || !data?.url) throw new Error(k('attachments.uploadFailed'));
      change(uid, {
        id: data.id,
        url: data.url,
        name: data.name || file.name,
        size: data.size ?? file.size,
        mime: data.mime || file.type || 'application/octet-stream',
        status: 'done',
      });
    } catch (e) {
      change(uid, { status: 'error', error: errorText(e) || k('attachments.uploadFailed') });
    }
  };

  const addFiles = (files: File[]) => {
    if (files.length === 0) return;
    const { taken, limitHit, tooLarge } = pickBoardFiles(entriesRef.current.length, files);
    const messages: string[] = [];
    if (limitHit) messages.push(k('attachments.limit', { max: MAX_FILES }));
    for (const name of tooLarge)
      messages.push(k('attachments.tooLarge', { name, size: MAX_FILE_MB }));
    setError(messages.join(' '));
    if (taken.length === 0) return;
    const added = taken.map((file) => {
      const mime = file.type || 'application/octet-stream';
      const entry: PendingAttachment = {
        uid: localUid(),
        name: file.name,
        size: file.size,
        mime,
        status: 'uploading',
      };
      if (isImage({ name: file.name, mime })) entry.previewUrl = URL.createObjectURL(file);
      return [entry, file] as const;
    });
    setEntries((list) => [...list, ...added.map(([entry]) => entry)]);
    // One upload after the other, in the order the files were offered.
    for (const [entry, file] of added) {
      uploads.current = uploads.current.then(() => upload(entry.uid, file));
    }
  };

  const removeEntry = (entry: PendingAttachment) => {
    if (entry.previewUrl) URL.revokeObjectURL(entry.previewUrl);
    setEntries((list) => list.filter((e) => e.uid !== entry.uid));
  };

  const openEntry = (entry: PendingAttachment) => {
    if (entry.status === 'done' && entry.url) {
      openStored(
        { id: entry.id ?? '', name: entry.name, mime: entry.mime, url: entry.url },
        onOpen,
      );
    } else if (entry.previewUrl) {
      onOpen({ name: entry.name, mime: entry.mime, src: entry.previewUrl });
    }
  };

  return { entries, addFiles, removeEntry, openEntry };
}
