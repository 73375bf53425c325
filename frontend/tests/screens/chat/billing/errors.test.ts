// Reading billing refusals and a busy system out of chat send errors, and the failed-send rules
// the chat screen runs before its own retry rules.
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  billingMessageKey,
  classifySystemBusy,
  errorText,
  extractBillingCode,
  isRateLimitedError,
} from '../../../../src/screens/chat/billing/errors';
import {
  createSystemBusyPrompt,
  handleSendError,
} from '../../../../src/screens/chat/billing/sendErrors';
import { setToastHost, type ToastHost } from '../../../../src/ui/toast';
import { setConfirmHost, type ConfirmHost } from '../../../../src/ui/confirm';
import type { Session } from '../../../../src/chat';

describe('error classification', () => {
  it.each([
    ['a PAID_ONLY_MODEL code field', { code: 'PAID_ONLY_MODEL' }, 'PAID_ONLY_MODEL'],
    [
      'a billingCode inside error',
      { error: { billingCode: 'MODEL_NOT_FOUND' } },
      'MODEL_NOT_FOUND',
    ],
    [
      'billingCode beats code',
      { code: 'QUOTA_INSUFFICIENT', data: { billingCode: 'MODEL_NOT_FOUND' } },
      'MODEL_NOT_FOUND',
    ],
    [
      'a written field before a later code',
      'billingCode: MODEL_NOT_FOUND, then QUOTA_INSUFFICIENT',
      'MODEL_NOT_FOUND',
    ],
    [
      'a quoted written field',
      `{"billingCode":"MODEL_NOT_FOUND"} QUOTA_INSUFFICIENT`,
      'MODEL_NOT_FOUND',
    ],
    [
      'a written field that is no billing code falls through',
      'billingCode: NOPE PAID_ONLY_MODEL',
      'PAID_ONLY_MODEL',
    ],
    [
      'both codes without a field: table order',
      'PAID_ONLY_MODEL and QUOTA_INSUFFICIENT',
      'QUOTA_INSUFFICIENT',
    ],
    [
      'an exception message',
      new Error('upstream said GUEST_PAID_MODEL_FORBIDDEN'),
      'GUEST_PAID_MODEL_FORBIDDEN',
    ],
    ['nothing', 'plain failure', null],
    ['no error', undefined, null],
  ])('billing code: %s', (_name, error, code) => {
    expect(extractBillingCode(error)).toBe(code);
  });

  it('MODEL_FOR_FREE_FLAG_MISSING reads as a missing price', () => {
    expect(billingMessageKey('MODEL_FOR_FREE_FLAG_MISSING')).toBe(
      billingMessageKey('MODEL_PRICE_NOT_CONFIGURED'),
    );
  });

  it.each([
    ['429 standing alone', 'upstream 429', true],
    ['429 inside a number', 'request 14290 failed', false],
    ['an hourly limit in Chinese', '已达到每小时调用次数上限', true],
    ['a monthly allowance exceeded', '超出本月额度', true],
    ['the word limit alone', 'limit', false],
    ['rate limit with an underscore', 'RATE_LIMIT hit', true],
    ['too many requests', 'Too  Many Requests', true],
    // Kept as the patterns are written: a context-length text reads as rate limiting too.
    ['a context length text', '超出上下文长度限制', true],
    ['an empty text', '', false],
  ])('rate limit: %s', (_name, text, limited) => {
    expect(isRateLimitedError(text)).toBe(limited);
  });

  it.each([
    ['custom mode', false, { error: 'upstream 429' }, null],
    ['no models', true, { modelCount: 0, error: 'upstream 429' }, 'empty_models'],
    ['free credits used up', true, { error: '免费额度已用完' }, 'quota_exceeded'],
    [
      'quota exceeded in any case',
      true,
      { error: { message: 'quota_exceeded' } },
      'quota_exceeded',
    ],
    ['a code on data', true, { error: { data: { code: 'QUOTA_EXCEEDED' } } }, 'quota_exceeded'],
    ['rate limited', true, { error: 'upstream 429' }, 'rate_limited'],
    ['something else', true, { error: 'boom' }, null],
  ])('system busy: %s', (_name, system, input, reason) => {
    expect(classifySystemBusy(system, input)).toBe(reason);
  });

  it.each([
    [null, ''],
    ['text', 'text'],
    [new TypeError('bad'), 'TypeError bad'],
    [{ code: 'X', status: 500, message: 'm', error: { msg: 'inner' } }, 'X 500 m inner'],
    [{ other: 1 }, '{"other":1}'],
    [42, '42'],
  ])('error text of %j', (error, text) => {
    expect(errorText(error)).toBe(text);
  });
});

describe('failed sends of the chat screen', () => {
  const toasts: string[] = [];
  const confirms: string[] = [];
  const confirmAnswer = true;
  const toastHost: ToastHost = (message) => toasts.push(message);
  const confirmHost: ConfirmHost = async (options) => {
    confirms.push(options.message);
    return confirmAnswer;
  };

  afterEach(() => {
    setToastHost(null, toastHost);
    setConfirmHost(null, confirmHost);
    toasts.length = 0;
    confirms.length = 0;
  });

  function setup(systemMode: boolean, models: { id: string }[]) {
    setToastHost(toastHost);
    setConfirmHost(confirmHost);
    const session = {
      isLoading: true,
      useSystemMode: systemMode,
      triggerUpdate: vi.fn(),
      updateModeAndModelAsync: vi.fn(async () => undefined),
    };
    const navigate = vi.fn();
    const openPurchase = vi.fn();
    const t = (key: string) => key;
    const prompt = createSystemBusyPrompt({
      t,
      userModels: () => models,
      shownSession: () => session as unknown as Session,
      openPurchase,
      navigate,
    });
    const refresh = vi.fn();
    const fail = (error: unknown) =>
      handleSendError(error, session as unknown as Session, {
        t,
        shownInSystemMode: () => systemMode,
        scheduleQuotaRefresh: refresh,
        prompt,
      });
    return { session, navigate, openPurchase, refresh, fail };
  }

  const flush = () => new Promise((r) => setTimeout(r, 0));

  it('a PAID_ONLY_MODEL object gives its toast and a quota refresh, never the prompt', () => {
    const { session, refresh, fail } = setup(true, []);
    expect(fail({ code: 'PAID_ONLY_MODEL', message: '免费额度已用完' })).toBe(true);
    expect(toasts).toEqual(['models.billingErrPaidOnlyModel']);
    expect(confirms).toEqual([]);
    expect(session.isLoading).toBe(false);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it('rate limiting in system mode prompts once and switches to the first own model', async () => {
    const { session, fail } = setup(true, [{ id: 'um1' }, { id: 'um2' }]);
    expect(fail('upstream 429')).toBe(true);
    session.isLoading = true;
    expect(fail('upstream 429')).toBe(true);
    expect(session.isLoading).toBe(false);
    await flush();
    expect(confirms).toEqual(['models.systemBusyRateLimited\n\nmodels.systemBusySwitchHint']);
    expect(session.updateModeAndModelAsync).toHaveBeenCalledWith(false, 'um1');
    await flush();
    expect(toasts).toEqual(['models.systemBusySwitchDone']);
  });

  it('without own models the prompt leads to the models screen; custom mode is left alone', async () => {
    const custom = setup(false, []);
    expect(custom.fail('upstream 429')).toBe(false);
    const system = setup(true, []);
    expect(system.fail('免费额度已用完')).toBe(true);
    await flush();
    expect(system.openPurchase).toHaveBeenCalledTimes(1);
    const other = setup(true, []);
    other.fail('too many requests');
    await flush();
    expect(other.navigate).toHaveBeenCalledWith('/model');
  });
});
