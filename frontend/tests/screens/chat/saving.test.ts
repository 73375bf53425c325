// The avatar bytes the agent dialogs upload, and the copy a retry takes of a question's
// attachments from the fake gateway (the uploads themselves run in the browser test).
import { describe, expect, it } from 'vitest';
import { dataUrlBytes } from '../../../src/screens/chat/agentSaving';
import { copyMessageAttachments } from '../../../src/screens/chat/retry';
import { withFakeGateway } from '../../gateway/fake';

const PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGP8z8DwnwEJMDGgAcICAFyrAwFd2UxmAAAAAElFTkSuQmCC';

describe('avatar data URLs', () => {
  it.each([
    [`data:image/png;base64,${PNG}`, 'bytes'],
    [`data:image/jpeg;base64,${PNG}`, 'bytes'],
    ['data:image/png,plain', null],
    ['data:text/plain;base64,aGk=', null],
    ['data:image/png;base64,%%%', null],
  ])('%s', (url, expected) => {
    expect(dataUrlBytes(url) ? 'bytes' : null).toBe(expected);
  });
});

describe("copying a question's attachments", () => {
  const gw = withFakeGateway({ signIn: true });

  it('copies gateway files and data URLs into input items', async () => {
    const { url } = await gw.fake.control<{ url: string }>('POST', '/__test/files', {
      name: 'cat.png',
      contentType: 'image/png',
      base64: PNG,
    });
    const items = await copyMessageAttachments([
      { name: 'cat.png', type: 'image', url },
      { name: 'note.txt', type: 'file', url: 'data:text/plain;base64,aGk=' },
    ]);
    expect(items.map((i) => [i.name, i.mime, i.size])).toEqual([
      ['cat.png', 'image/png', 78],
      ['note.txt', 'text/plain', 2],
    ]);
    expect(items[0].dataUrl).toBe(`data:image/png;base64,${PNG}`);
    expect(items[0].preview).toBe(items[0].dataUrl);
    expect(items[1].preview).toBeUndefined();
  });

  it('refuses when a gateway file cannot be read', async () => {
    await expect(
      copyMessageAttachments([
        { name: 'gone.png', type: 'image', url: `${gw.fake.url}/files/none` },
      ]),
    ).rejects.toThrow();
  });
});
