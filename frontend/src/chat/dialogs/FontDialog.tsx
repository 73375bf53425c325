// Chat and interface text sizes; every change applies (and is saved by the caller) at once.
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { Dialog } from '../../ui/dialogKit';
import { Head, Hint } from '../../ui/dialogKitStyles';

export interface FontDialogProps {
  visible: boolean;
  onClose: () => void;
  chatFontScale: number;
  systemFontScale: number;
  onChatFontScale: (percent: number) => void;
  onSystemFontScale: (percent: number) => void;
}

function Slider({
  label,
  hint,
  value,
  onChange,
}: {
  label: string;
  hint: string;
  value: number;
  onChange: (percent: number) => void;
}) {
  return (
    <Row>
      <div className="slider-head">
        <span>{label}</span>
        <b>{value}%</b>
      </div>
      <input
        type="range"
        min={50}
        max={200}
        step={5}
        value={value}
        aria-label={label}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      <Hint>{hint}</Hint>
    </Row>
  );
}

export function FontDialog(props: FontDialogProps) {
  const { t } = useTranslation();
  if (!props.visible) return null;
  return (
    <Dialog width={360} className="font-dialog" onClose={props.onClose}>
      <Head>
        <h2>{t('fontModal.title')}</h2>
        <ResetButton
          type="button"
          onClick={() => {
            props.onChatFontScale(100);
            props.onSystemFontScale(100);
          }}
        >
          {t('fontModal.reset')}
        </ResetButton>
      </Head>
      <Slider
        label={t('fontModal.chatFont')}
        hint={t('fontModal.chatFontHint')}
        value={props.chatFontScale}
        onChange={props.onChatFontScale}
      />
      <Slider
        label={t('fontModal.systemFont')}
        hint={t('fontModal.systemFontHint')}
        value={props.systemFontScale}
        onChange={props.onSystemFontScale}
      />
    </Dialog>
  );
}

const Row = styled.div`
  margin-bottom: 8px;
  .slider-head {
    display: flex;
    justify-content: space-between;
    font-size: 14px;
  }
  input {
    width: 100%;
    margin: 8px 0 4px;
  }
`;
const ResetButton = styled.button`
  border: none;
  background: transparent;
  color: ${({ theme }) => theme.primary ?? '#6366f1'};
  cursor: pointer;
  font-size: 13px;
`;
