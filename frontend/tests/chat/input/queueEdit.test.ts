// A queued message open in the editor when the queue runs: it waits for its edit, and then goes
// with the text the edit left.
import { describe, expect, it } from 'vitest';
import { endQueueEdit } from '../../../src/chat/input/actions';
import { Session } from '../../../src/chat/model/Session';
import { runQueue } from '../../../src/chat/model/sending';
import { until, withFakeGateway } from '../../gateway/fake';

// The queue's saves go to the fake.
withFakeGateway({ signIn: true });

describe('a queued item being edited', () => {
  it.each([
    ['saved', true, 'edited text'],
    ['cancelled', false, 'old text'],
  ])('waits while the turn ends, and goes once its edit is %s', async (_, save, expected) => {
    const session = new Session({ id: 's1', agentId: 'a1' }, 'a1');
    const item = session.addToQueue('old text');
    session.setEditingQueueItem(item.id, item.content);
    session.setEditingQueueContentSilent('edited text');
    const sent: string[] = [];
    const send = async (text: string) => {
      sent.push(text);
    };

    // What the page does when the running turn ends.
    await runQueue(session, send);
    expect(sent).toEqual([]);
    expect(session.messageQueue.map((q) => q.content)).toEqual(['old text']);
    expect(session.editingQueueContentS).toBe('edited text');

    endQueueEdit(session, 'page', item, save, send);
    await until(() => sent.length > 0);
    expect(sent).toEqual([expected]);
    expect(session.messageQueue).toEqual([]);
    // Its saves end before the next case resets the fake.
    await session.saveMessageQueueState();
  });
});
