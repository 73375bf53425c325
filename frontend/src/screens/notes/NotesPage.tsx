// The sticky-note board: notes at free places, dragged by their top bar and resized from their
// corner, text edited in place, five colours, up to three attached files. Every change shows at
// once and goes to the gateway straight away; a refused change is put back to what the gateway
// last accepted, so the board never shows what is not stored, and a refused text reopens its
// editor with what was typed, beside the one the user may have moved on to.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useTheme } from 'styled-components';
import { Plus, StickyNote } from 'lucide-react';
import { attachmentViewer } from '../../chat';
import { NoteCard } from './NoteCard';
import { useNoteAttachments } from './useNoteAttachments';
import { useNoteEditors } from './useNoteEditors';
import { useNoteGestures } from './useNoteGestures';
import { useNotes } from './useNotes';
import * as S from './styles';

export function NotesPage() {
  const { t } = useTranslation();
  const theme = useTheme();
  const dark = theme.mode === 'dark';
  const viewer = attachmentViewer.get().useAttachmentViewer();
  const editors = useNoteEditors();
  const store = useNotes(editors);
  const board = useRef<HTMLDivElement>(null);
  const gesture = useNoteGestures(board, store);
  const files = useNoteAttachments(store);
  const { notes, loading } = store;

  return (
    <S.Page data-screen="notes">
      {viewer.viewer}
      <S.Header>
        <h1>{t('notes.title')}</h1>
        <S.NewButton
          type="button"
          data-testid="new-note"
          onClick={() =>
            void store.create(board.current?.clientWidth ?? 0, board.current?.clientHeight ?? 0)
          }
        >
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
        {notes.map((note) => (
          <NoteCard
            key={note.id}
            note={note}
            editor={editors.editing[note.id]}
            dark={dark}
            gesture={gesture}
            onChange={store.change}
            onRemove={(n) => void store.remove(n)}
            onOpenEditor={editors.openEditor}
            onType={editors.typeInto}
            onFinishEditing={store.finishEditing}
            onOpenFile={viewer.open}
            onRemoveAttachment={files.removeAttachment}
            onChooseFiles={files.chooseFiles}
          />
        ))}
      </S.Board>
      <input
        ref={files.fileInput}
        type="file"
        multiple
        hidden
        data-testid="note-file-input"
        onChange={(e) => {
          const chosen = Array.from(e.target.files ?? []);
          e.target.value = '';
          void files.takeFiles(chosen);
        }}
      />
    </S.Page>
  );
}

export default NotesPage;
