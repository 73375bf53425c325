// The fields of the dialogs that ask for the name the program greets and the chat style (the
// first-run dialog and the settings page's): the required name and the style cards as a radio
// group (their state: useIdentityForm). `textKeys` is the translation section holding the labels
// and the placeholder.
import { useTranslation } from 'react-i18next';
import { ChoiceCard, ChoiceGrid, Label, Required, TextInput } from '../ui/formStyles';
import { chatStyles, type ChatStyleId } from './chatStyles';
import { NAME_MAX } from './identityForm';

interface Props {
  /** The fields' element ids start with it. */
  idPrefix: string;
  textKeys: string;
  name: string;
  onName: (name: string) => void;
  style: ChatStyleId;
  onStyle: (style: ChatStyleId) => void;
}

export function IdentityFields({ idPrefix, textKeys, name, onName, style, onStyle }: Props) {
  const { t } = useTranslation();
  return (
    <>
      <Label htmlFor={`${idPrefix}-name`}>
        {t(`${textKeys}.nameLabel`)} <Required aria-hidden="true">*</Required>
      </Label>
      <TextInput
        id={`${idPrefix}-name`}
        value={name}
        maxLength={NAME_MAX}
        placeholder={t(`${textKeys}.namePlaceholder`)}
        autoFocus
        autoComplete="off"
        onChange={(event) => onName(event.target.value)}
      />
      <Label as="div" id={`${idPrefix}-style`}>
        {t(`${textKeys}.styleLabel`)}
      </Label>
      <ChoiceGrid role="radiogroup" aria-labelledby={`${idPrefix}-style`}>
        {chatStyles.map((item) => (
          <ChoiceCard
            key={item.id}
            type="button"
            role="radio"
            aria-checked={style === item.id}
            data-style={item.id}
            $chosen={style === item.id}
            onClick={() => onStyle(item.id)}
          >
            <strong>{t(item.titleKey)}</strong>
            <span>{t(item.descriptionKey)}</span>
          </ChoiceCard>
        ))}
      </ChoiceGrid>
    </>
  );
}
