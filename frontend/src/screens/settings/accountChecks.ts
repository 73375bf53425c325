// The password change page's own checks before the gateway is asked.

export const MIN_PASSWORD_LENGTH = 6;

/** The text key of the first failed check, or null when the gateway may be asked. */
export function checkNewPassword(next: string, confirmation: string): string | null {
  if (next !== confirmation) return 'settings.password.mismatch';
  if (next.length < MIN_PASSWORD_LENGTH) return 'settings.password.tooShort';
  return null;
}
