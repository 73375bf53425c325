// One note on the board: its top bar (drag handle, colours, delete), its text or open editor, its
// attached files, the attach button and the resize corner.
import type { PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { FileText, Paperclip, X } from 'lucide-react';
import { COLOURS, COLOUR_NAMES, colourOf, type Note, type NoteAttachment } from './notes';
import type { Editor } from './useNoteEditors';
import * as S from './styles';

type PointerHandlers = {
  onPointerDown: (e: PointerEvent<HTMLElement>) => void;
  onPointerMove: (e: PointerEvent<HTMLElement>) => void;
  onPointerUp: (e: PointerEvent<HTMLElement>) => void;
  onPointerCancel: (e: PointerEvent<HTMLElement>) => void;
};

export interface NoteCardProps {
  note: Note;
  /** The open editor of the note, if any. */
  editor: Editor | undefined;
  dark: boolean;
  /** The pointer handlers of the top bar (drag) and the corner (resize). */
  gesture: (kind: 'move' | 'resize', note: Note) => PointerHandlers;
  onChange: (id: string, changes: Partial<Note>) => void;
  onRemove: (note: Note) => void;
  onOpenEditor: (id: string, text: string) => void;
  onType: (id: string, editor: Editor, text: string) => void;
  onFinishEditing: (note: Note, text: string) => void;
  onOpenFile: (file: { name: string; mime: string; src: string }) => void;
  onRemoveAttachment: (note: Note, index: number) => void;
  onChooseFiles: (note: Note) => void;
}

export function NoteCard(props: NoteCardProps) {
  const { t } = useTranslation();
  const { note, editor, dark, gesture } = props;
  const colour = colourOf(note.color);
  return (
    <S.Note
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
      <S.Bar className="note-bar" {...gesture('move', note)}>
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
              props.onChange(note.id, { color: name });
            }}
          />
        ))}
        <span className="grow" />
        <S.BarButton
          type="button"
          className="note-delete"
          title={t('notes.delete')}
          aria-label={t('notes.delete')}
          onClick={() => props.onRemove(note)}
        >
          <X size={14} />
        </S.BarButton>
      </S.Bar>
      {editor ? (
        <S.Editor
          autoFocus={editor.focus}
          value={editor.text}
          placeholder={t('notes.editPlaceholder')}
          onChange={(e) => props.onType(note.id, editor, e.target.value)}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === 'Escape') e.currentTarget.blur();
          }}
          onBlur={(e) => props.onFinishEditing(note, e.currentTarget.value)}
        />
      ) : (
        <S.Text
          className="note-text"
          title={t('notes.clickToEdit')}
          $empty={!note.content}
          onClick={() => props.onOpenEditor(note.id, note.content)}
        >
          {note.content || t('notes.editPlaceholder')}
        </S.Text>
      )}
      {note.attachments.length > 0 && (
        <NoteFiles
          files={note.attachments}
          onOpen={props.onOpenFile}
          onRemove={(index) => props.onRemoveAttachment(note, index)}
        />
      )}
      <S.Footer>
        <S.BarButton
          type="button"
          className="note-attach"
          onClick={() => props.onChooseFiles(note)}
        >
          <Paperclip size={13} />
          {t('notes.attach')}
        </S.BarButton>
      </S.Footer>
      <S.Corner className="note-corner" {...gesture('resize', note)} />
    </S.Note>
  );
}

/** A note's attached files: pictures as thumbnails, others as chips; each opens in the viewer. */
function NoteFiles({
  files,
  onOpen,
  onRemove,
}: {
  files: NoteAttachment[];
  onOpen: NoteCardProps['onOpenFile'];
  onRemove: (index: number) => void;
}) {
  const { t } = useTranslation();
  return (
    <S.Files>
      {files.map((file, index) => {
        const src = `data:${file.type};base64,${file.base64}`;
        const openIt = () => onOpen({ name: file.name, mime: file.type, src });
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
              onClick={() => onRemove(index)}
            >
              <X size={10} />
            </button>
          </S.File>
        );
      })}
    </S.Files>
  );
}
