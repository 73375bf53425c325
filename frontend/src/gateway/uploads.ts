// Uploads and attachment downloads go straight to the gateway with the bearer header only: no
// client id, no refresh beforehand and no time-out, as the gateway expects multipart bodies there.
import { getApiBase, getHttpBase } from './connection';
import { gatewayText } from './texts';
import { getToken } from './tokens';
import { isSuccess } from './answers';

function bearerHeaders(): Record<string, string> {
  const token = getToken()?.accessToken;
  return token ? { Authorization: `Bearer ${token}` } : {};
}

function multipart(file: Blob, name?: string): FormData {
  const form = new FormData();
  if (name !== undefined) form.append('file', file, name);
  else form.append('file', file);
  return form;
}

export const uploadApi = {
  async upload(file: Blob, name?: string): Promise<{ success?: boolean; data?: { url?: string } }> {
    const response = await fetch(`${getApiBase()}/upload`, {
      method: 'POST',
      headers: bearerHeaders(),
      body: multipart(file, name),
    });
    if (!response.ok) throw new Error(`${gatewayText('api.uploadFailed')}: ${response.status}`);
    return response.json();
  },
};

export interface AttachmentInfo {
  id: string;
  url: string;
  name: string;
  size: number;
  mime: string;
}

export async function uploadRequirementAttachment(
  file: Blob,
  name?: string,
): Promise<{ success: true; data: AttachmentInfo }> {
  const response = await fetch(`${getApiBase()}/requirements/attachments`, {
    method: 'POST',
    headers: bearerHeaders(),
    body: multipart(file, name),
  });
  const text = await response.text();
  const fallback = `${gatewayText('api.uploadFailed')}: ${response.status}`;
  let answer: { success?: boolean; data?: AttachmentInfo; error?: string };
  try {
    answer = JSON.parse(text);
  } catch {
    throw new Error(fallback);
  }
  if (!response.ok || !isSuccess(answer)) throw new Error(answer?.error || fallback);
  return answer as { success: true; data: AttachmentInfo };
}

function originOf(url: string): string | null {
  try {
    return new URL(url).origin;
  } catch {
    return null;
  }
}

/**
 * Downloads an attachment. Relative addresses hang off the gateway's HTTP base. The bearer token
 * goes only to the gateway's own origin: an absolute address elsewhere gets no credentials.
 */
export async function fetchAttachmentBlob(url: string): Promise<Blob> {
  const base = getHttpBase();
  const absolute = /^https?:\/\//i.test(url)
    ? url
    : `${base}${url.startsWith('/') ? '' : '/'}${url}`;
  const sameOrigin =
    base !== '' && originOf(absolute) !== null && originOf(absolute) === originOf(base);
  const response = await fetch(absolute, { headers: sameOrigin ? bearerHeaders() : {} });
  if (!response.ok) throw new Error(`attachment fetch failed: ${response.status}`);
  return response.blob();
}
