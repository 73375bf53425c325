// The quota as the gateway reports it.
import { describe, expect, it } from 'vitest';
import { asQuotaInfo } from '../../src/gateway/quota';

describe('reading a quota answer', () => {
  it('a quota without a display text is no quota', () => {
    expect(asQuotaInfo({ totalRemainingCreditsDisplay: 12 })).toBeNull();
    expect(asQuotaInfo({ totalRemainingCreditsDisplay: '0.00' })).not.toBeNull();
  });
});
