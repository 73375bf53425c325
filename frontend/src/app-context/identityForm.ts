// The state of the dialogs that ask for the greeting name and the chat style (the first-run
// dialog and the settings page's), shown by IdentityFields.
import { useState, type FormEvent } from 'react';
import { showToast } from '../ui/toast';
import { chatStyleOrDefault, type ChatStyleId } from './chatStyles';

export const NAME_MAX = 20;

/**
 * The name and style being edited and the form's submit: an empty name is refused with
 * `requiredText` in a toast; otherwise the trimmed name and the style go to `save` (one save at
 * a time), and its answer to `done` once the save is over.
 */
export function useIdentityForm<Result>(
  initial: { name: string; style: unknown },
  requiredText: string,
  save: (userName: string, chatStyleId: ChatStyleId) => Promise<Result>,
  done: (result: Result) => void,
) {
  const [name, setName] = useState(initial.name.slice(0, NAME_MAX));
  const [style, setStyle] = useState<ChatStyleId>(() => chatStyleOrDefault(initial.style));
  const [saving, setSaving] = useState(false);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    const trimmed = name.trim();
    if (!trimmed) {
      showToast(requiredText, 'warning', 3000);
      return;
    }
    setSaving(true);
    const result = await save(trimmed, style);
    setSaving(false);
    done(result);
  };
  return { fields: { name, onName: setName, style, onStyle: setStyle }, saving, submit };
}
