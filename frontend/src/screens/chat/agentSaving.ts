// Saving the agent dialogs: an avatar chosen as an image data URL is uploaded first and the
// agent stores the address the gateway answers.
import { uploadApi } from '../../gateway';

/** The PNG bytes of an image data URL's base64 part; null when it is no base64 image data URL. */
export function dataUrlBytes(dataUrl: string): Uint8Array<ArrayBuffer> | null {
  const match = /^data:image\/[^;,]*(?:;[^,]*)?;base64,(.*)$/is.exec(dataUrl);
  if (!match) return null;
  try {
    const binary = atob(match[1].replace(/\s+/g, ''));
    const bytes = new Uint8Array(new ArrayBuffer(binary.length));
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}

export class AvatarUploadError extends Error {}

/**
 * The avatar to store: an image data URL is uploaded under `name` and replaced by the answer's
 * `data.url`; anything else is kept as it is.
 */
export async function storedAvatar(avatar: string | null, name: string): Promise<string | null> {
  if (!avatar || !/^data:image\//i.test(avatar)) return avatar;
  const bytes = dataUrlBytes(avatar);
  if (!bytes) throw new AvatarUploadError('avatar data');
  const answer = await uploadApi.upload(new Blob([bytes], { type: 'image/png' }), name);
  const url = answer?.data?.url;
  if (typeof url !== 'string' || !url) throw new AvatarUploadError('no url');
  return url;
}
