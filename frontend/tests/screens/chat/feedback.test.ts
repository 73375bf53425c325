// Feedback moves the scores of the user's models that answered: the deltas, and the requests
// the fake gateway receives (whole entries without a key, one after another, a flip as ±2).
import { describe, expect, it } from 'vitest';
import {
  answeringModels,
  feedbackDelta,
  submitFeedback,
  type FeedbackValue,
} from '../../../src/screens/chat/feedback';
import { setToken } from '../../../src/gateway/tokens';
import { withFakeGateway } from '../../gateway/fake';

describe('feedback deltas', () => {
  it.each<[FeedbackValue, FeedbackValue, number]>([
    [null, 'like', 1],
    ['like', null, -1],
    [null, 'dislike', -1],
    ['dislike', null, 1],
    ['like', 'dislike', -2],
    ['dislike', 'like', 2],
    ['like', 'like', 0],
  ])('%s → %s: %d', (before, after, delta) => {
    expect(feedbackDelta(before, after)).toBe(delta);
  });

  it.each([
    ['a, b,a', ['a', 'b']],
    ['', []],
    [null, []],
  ])('models of %j', (name, expected) => {
    expect(answeringModels(name)).toEqual(expected);
  });
});

describe('feedback scores at the gateway', () => {
  const gw = withFakeGateway({ signIn: true });
  const models = [
    { id: 'um1', modelName: 'alpha', provider: 'openai', score: 3, apiKey: 'sk-secret' },
    { id: 'um2', modelName: 'beta', provider: 'openai', score: 0 },
    { id: 'um3', modelName: 'gamma', provider: 'openai', score: 9 },
  ];

  function session(modelName: string) {
    const messages = [{ id: 'm2', feedback: null as unknown, modelName }];
    return {
      messages,
      async updateMessageFeedback(_id: string, feedback: unknown) {
        messages[0].feedback = feedback;
      },
    };
  }

  it('sends whole entries without the key, one model after another, and a flip as -2', async () => {
    await gw.fake.reset({ seed: { models } });
    setToken(await gw.fake.issueToken(3600));
    const s = session('alpha,beta');
    // Two quick clicks: the second starts only after the first, and sees its like.
    const [like, dislike] = await Promise.all([
      submitFeedback(s, 'm2', 'like'),
      submitFeedback(s, 'm2', 'dislike'),
    ]);
    expect(like).toMatchObject({ delta: 1, updated: ['alpha', 'beta'], listFailed: false });
    expect(dislike).toMatchObject({ delta: -2, updated: ['alpha', 'beta'] });

    const puts = await gw.fake.requests(
      (r) => r.method === 'PUT' && r.path.startsWith('/api/v1/models/'),
    );
    expect(puts.map((r) => [r.path, (r.body as { score: number }).score])).toEqual([
      ['/api/v1/models/um1', 4],
      ['/api/v1/models/um2', 1],
      ['/api/v1/models/um1', 2],
      ['/api/v1/models/um2', -1],
    ]);
    for (const put of puts) {
      expect(put.body).not.toHaveProperty('apiKey');
      expect(put.body).toHaveProperty('provider', 'openai');
    }
  });

  it('reports a model list that cannot be read', async () => {
    await gw.fake.control('POST', '/__test/fault', { path: '/api/v1/models', status: 500 });
    const outcome = await submitFeedback(session('alpha'), 'm2', 'like');
    expect(outcome.listFailed).toBe(true);
  });
});
