// A retry whose send the gateway refuses at once: the question goes back into the box, in front
// of what the user had typed there meanwhile.
import { afterEach, describe, expect, it } from 'vitest';
import { clearDrafts, getDraft, putBackDraft, setDraft } from '../../../src/chat/input';
import { retryMessage } from '../../../src/screens/chat/retry';
import { chatClient } from '../../chat/client';
import { withFakeGateway } from '../../gateway/fake';

const gw = withFakeGateway({ signIn: true });
afterEach(() => clearDrafts());

describe('a retry refused at the start', () => {
  it('puts the question before the draft, keeping the draft’s text and attachments', async () => {
    const client = await chatClient(gw.fake, gw.tokens.accessToken, { socket: false });
    await client.manager.loadAgents();
    await client.manager.getCurrentAgent()!.loadSessionsAsync();
    const session = client.manager.findSession('s1')!;
    await session.loadMessages();
    const answer = session.messages.find((m) => m.role === 'assistant')!;
    const note = { id: 'file-1', name: 'note.txt', dataUrl: 'data:text/plain;base64,aGk=' };
    setDraft('s1', { text: 'and one more thing', attachments: [note] });
    await gw.fake.control('POST', '/__test/fault', {
      path: '/api/v1/agent/sessions/s1/stream',
      status: 500,
    });

    const toasts: string[] = [];
    await retryMessage(session, answer, {
      putBack: putBackDraft,
      showToast: (text) => toasts.push(text),
      texts: { copyFailed: 'copy failed', deleteFailed: 'delete failed' },
    });

    const draft = getDraft('s1');
    expect(draft.text).toBe('Hi\n\nand one more thing');
    expect(draft.attachments).toEqual([note]);
    expect(draft.error).toBe('请求失败');
    expect(toasts).toEqual([]);
    client.close();
  });
});
