// The gateway client's user-visible texts come from the page's translation tables.
import { t } from '../i18n';

export function gatewayText(key: string, values?: Record<string, unknown>): string {
  return t(key, values ?? {}) as string;
}
