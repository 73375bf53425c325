// The sticky-note board: notes at free places, dragged by their top bar and resized from their
// corner, text edited in place, five colours, up to three attached files. Every change shows at
// once and goes to the gateway straight away; a refused change is put back to what the gateway
// last accepted, so the board never shows what is not stored, and a refused text reopens its
// editor with what was typed, beside the one the user may have moved on to.
import { useCallback, useEffect, useRef, useState, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useTheme } from 'styled-components';
import { FileText, Paperclip, Plus, StickyNote, X } from 'lucide-react';
import { useAttachmentViewer } from '../../chat/attachments/AttachmentViewer';
import { notesApi } from '../../gateway';
import { createLogger } from '../../logging';
import { showConfirm } from '../../ui/confirm';
import { showToast } from '../../ui/toast';
import {
  COLOURS,
  COLOUR_NAMES,
  MAX_ATTACHMENTS,
  WARNING_MS,
  colourOf,
  dragTo,
  httpStatusOf,
  movedEnough,
  newNotePlace,
  normaliseNote,
  pickFiles,
  resizeTo,
  type Note,
  type NoteAttachment,
} from './notes';
import * as S from './styles';

const log = createLogger('Notes');

type Gesture = {
  kind: 'move' | 'resize';
  id: string;
  pointerId: number;
  startX: number;
  startY: number;
  start: Pick<Note, 'x' | 'y' | 'width' | 'height' | 'zIndex'>;
  moved: boolean;
  last: Partial<Note>;
};

/** An open text editor: what it holds, and whether it takes the focus when it appears. */
type Editor = { text: string; focus: boolean };

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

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

/** Throws unless the gateway confirmed the call. */
function confirmed(answer: unknown): void {
  const a = answer as { success?: unknown; error?: unknown } | undefined;
  if (a?.success !== true) throw new Error(typeof a?.error === 'string' ? a.error : 'refused');
}

export function NotesPage() {
  const { t } = useTranslation();
  const theme = useTheme();
  const dark = theme.mode === 'dark';
  const viewer = useAttachmentViewer();
  const [notes, setNotes] = useState<Note[]>([]);
  const [loading, setLoading] = useState(true);
  // By note id. The user edits one note at a time, but a refused text comes back in its own
  // editor while another one is open.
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
  const notesRef = useRef(notes);
  notesRef.current = notes;
  /** What the gateway last accepted of each note: a refused change goes back to it. */
  const stored = useRef(new Map<string, Note>());
  const nextZ = useRef(1);
  const creating = useRef(false);
  const gesture = useRef<Gesture | null>(null);
  const board = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const attachTo = useRef<string | null>(null);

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
        if (typeof typed === 'string')
          setEditing((open) =>
            id in open
              ? open
              : { ...open, [id]: { text: typed, focus: Object.keys(open).length === 0 } },
          );
      }
    },
    [t],
  );

  const create = async () => {
    if (creating.current) return;
    creating.current = true;
    const el = board.current;
    const place = newNotePlace(el?.clientWidth ?? 0, el?.clientHeight ?? 0);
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

  // ---- drag and resize ----

  const begin = (kind: Gesture['kind'], note: Note, event: PointerEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    if (kind === 'move' && (event.target as HTMLElement).closest('button')) return;
    event.preventDefault();
    const zIndex = nextZ.current++;
    patch(note.id, { zIndex });
    event.currentTarget.setPointerCapture(event.pointerId);
    gesture.current = {
      kind,
      id: note.id,
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      start: { x: note.x, y: note.y, width: note.width, height: note.height, zIndex },
      moved: false,
      last: {},
    };
  };

  const follow = (event: PointerEvent<HTMLElement>) => {
    const g = gesture.current;
    if (!g || g.pointerId !== event.pointerId) return;
    const dx = event.clientX - g.startX;
    const dy = event.clientY - g.startY;
    if (!g.moved && !movedEnough(dx, dy)) return;
    g.moved = true;
    const size = {
      width: board.current?.clientWidth ?? 0,
      height: board.current?.clientHeight ?? 0,
    };
    g.last = g.kind === 'move' ? dragTo(g.start, dx, dy, size) : resizeTo(g.start, dx, dy, size);
    patch(g.id, g.last);
  };

  const end = (event: PointerEvent<HTMLElement>) => {
    const g = gesture.current;
    if (!g || g.pointerId !== event.pointerId) return;
    gesture.current = null;
    if (event.currentTarget.hasPointerCapture(event.pointerId))
      event.currentTarget.releasePointerCapture(event.pointerId);
    if (!g.moved) return;
    if (g.kind === 'move') void save(g.id, { ...g.last, zIndex: g.start.zIndex });
    else {
      const { width, height } = g.last;
      if (width !== g.start.width || height !== g.start.height) void save(g.id, { width, height });
    }
  };

  // ---- text, colour, attachments ----

  const finishEditing = (note: Note, text: string) => {
    closeEditor(note.id);
    if (text === note.content) return;
    patch(note.id, { content: text });
    void save(note.id, { content: text });
  };

  const setAttachments = (note: Note, attachments: NoteAttachment[]) => {
    patch(note.id, { attachments });
    void save(note.id, { attachments });
  };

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

  return (
    <S.Page data-screen="notes">
      {viewer.viewer}
      <S.Header>
        <h1>{t('notes.title')}</h1>
        <S.NewButton type="button" data-testid="new-note" onClick={() => void create()}>
          <Plus size={16} />
          {t('notes.newNote')}
        </S.NewButton>
      </S.Header>
      <S.Board ref={board} data-testid="notes-board">
        {loading ? (
          <S.Centre role="status">{t('notes.loading')}</S.Centre>
        ) : notes.length === 0 ? (
          <S.Centre>
            <StickyNote size={40} strokeWidth={1.4} />
            <div>{t('notes.empty')}</div>
          </S.Centre>
        ) : null}
        {notes.map((note) => {
          const colour = colourOf(note.color);
          const editor = editing[note.id];
          return (
            <S.Note
              key={note.id}
              data-note={note.id}
              $dark={dark}
              style={{
                left: note.x,
                top: note.y,
                width: note.width,
                height: note.height,
                zIndex: note.zIndex,
                background: COLOURS[colour][dark ? 'dark' : 'light'],
              }}
            >
              <S.Bar
                className="note-bar"
                onPointerDown={(e) => begin('move', note, e)}
                onPointerMove={follow}
                onPointerUp={end}
                onPointerCancel={end}
              >
                {COLOUR_NAMES.map((name) => (
                  <S.Swatch
                    key={name}
                    type="button"
                    data-colour={name}
                    aria-pressed={colour === name}
                    title={t('notes.color')}
                    style={{ background: COLOURS[name].light }}
                    onClick={() => {
                      if (colour === name) return;
                      patch(note.id, { color: name });
                      void save(note.id, { color: name });
                    }}
                  />
                ))}
                <span className="grow" />
                <S.BarButton
                  type="button"
                  className="note-delete"
                  title={t('notes.delete')}
                  aria-label={t('notes.delete')}
                  onClick={() => void remove(note)}
                >
                  <X size={14} />
                </S.BarButton>
              </S.Bar>
              {editor ? (
                <S.Editor
                  autoFocus={editor.focus}
                  value={editor.text}
                  placeholder={t('notes.editPlaceholder')}
                  onChange={(e) => {
                    const text = e.target.value;
                    setEditing((open) => ({ ...open, [note.id]: { ...editor, text } }));
                  }}
                  onKeyDown={(e) => {
                    e.stopPropagation();
                    if (e.key === 'Escape') e.currentTarget.blur();
                  }}
                  onBlur={(e) => finishEditing(note, e.currentTarget.value)}
                />
              ) : (
                <S.Text
                  className="note-text"
                  title={t('notes.clickToEdit')}
                  $empty={!note.content}
                  onClick={() => openEditor(note.id, note.content)}
                >
                  {note.content || t('notes.editPlaceholder')}
                </S.Text>
              )}
              {note.attachments.length > 0 && (
                <S.Files>
                  {note.attachments.map((file, index) => {
                    const src = `data:${file.type};base64,${file.base64}`;
                    const openIt = () => viewer.open({ name: file.name, mime: file.type, src });
                    return (
                      <S.File key={`${index}-${file.name}`} data-attachment={file.name}>
                        {file.type.startsWith('image/') ? (
                          <img src={src} alt={file.name} onClick={openIt} />
                        ) : (
                          <button type="button" className="chip" onClick={openIt} title={file.name}>
                            <FileText size={13} />
                            <span>{file.name}</span>
                          </button>
                        )}
                        <button
                          type="button"
                          className="remove"
                          title={t('notes.removeAttachment')}
                          aria-label={t('notes.removeAttachment')}
                          onClick={() =>
                            setAttachments(
                              note,
                              note.attachments.filter((_, i) => i !== index),
                            )
                          }
                        >
                          <X size={10} />
                        </button>
                      </S.File>
                    );
                  })}
                </S.Files>
              )}
              <S.Footer>
                <S.BarButton
                  type="button"
                  className="note-attach"
                  onClick={() => chooseFiles(note)}
                >
                  <Paperclip size={13} />
                  {t('notes.attach')}
                </S.BarButton>
              </S.Footer>
              <S.Corner
                className="note-corner"
                onPointerDown={(e) => begin('resize', note, e)}
                onPointerMove={follow}
                onPointerUp={end}
                onPointerCancel={end}
              />
            </S.Note>
          );
        })}
      </S.Board>
      <input
        ref={fileInput}
        type="file"
        multiple
        hidden
        data-testid="note-file-input"
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = '';
          void takeFiles(files);
        }}
      />
    </S.Page>
  );
}

export default NotesPage;
