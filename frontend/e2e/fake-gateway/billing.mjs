// Billing fixtures: the quota of a signed-in user and of a guest, generated usage and top-up
// records, and the purchase entry's QR image (a fixed pattern that looks like a QR code).

export const quotaSeeds = {
  user: {
    scope: 'user',
    periodMonth: '2025-01',
    totalRemainingCredits: 12345,
    totalRemainingCreditsDisplay: '123.45',
    freeTier: { remainingCredits: 10000, remainingCreditsDisplay: '100.00' },
    paidTier: { remainingCredits: 2345, remainingCreditsDisplay: '23.45' },
    paidModelAvailable: true,
  },
  guest: {
    scope: 'guest',
    periodMonth: '2025-01',
    totalRemainingCredits: 500,
    totalRemainingCreditsDisplay: '5.00',
    freeTier: { remainingCredits: 500, remainingCreditsDisplay: '5.00' },
    paidModelAvailable: false,
  },
};

const at = (i) => new Date(Date.UTC(2025, 0, 31, 12, 0) - i * 3_600_000).toISOString();

/** `count` usage records, newest first, "Model 1" … ; every third estimated and not streamed. */
export function usageRecords(count) {
  return Array.from({ length: count }, (_, i) => ({
    id: `c${i + 1}`,
    modelName: `Model ${i + 1}`,
    createdAt: at(i),
    stream: i % 3 !== 2,
    usageSource: i % 3 === 2 ? 'estimated' : 'upstream',
    tokens: { input: 1000 + i, output: 200, cacheRead: 50, cacheWrite: 0 },
    chargedCreditsDisplay: ((i + 1) / 100).toFixed(2),
    balanceAfterCreditsDisplay: (100 - i).toFixed(2),
  }));
}

/** `count` top-up records, newest first. */
export function topUpRecords(count) {
  return Array.from({ length: count }, (_, i) => ({
    id: `r${i + 1}`,
    productName: `Pack ${i + 1}`,
    createdAt: at(i * 24),
    channel: 'wechat',
    status: 'paid',
    grantedCreditsDisplay: `${(i + 1) * 10}.00`,
    amountDisplay: `¥${i + 1}.00`,
  }));
}

export function qrSvg() {
  const n = 25;
  const cells = [];
  const finder = (x, y) => {
    const dx = x < 7 ? x : x >= n - 7 ? x - (n - 7) : -1;
    const dy = y < 7 ? y : y >= n - 7 ? y - (n - 7) : -1;
    if (dx < 0 || dy < 0 || (x >= n - 7 && y >= n - 7)) return null;
    const ring = Math.min(dx, dy, 6 - dx, 6 - dy);
    return ring !== 1;
  };
  for (let y = 0; y < n; y++)
    for (let x = 0; x < n; x++) {
      const f = finder(x, y);
      const on = f ?? (x * 7 + y * 13 + x * y) % 5 < 2;
      if (on) cells.push(`<rect x="${x + 2}" y="${y + 2}" width="1" height="1"/>`);
    }
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${n + 4} ${n + 4}" shape-rendering="crispEdges"><rect width="100%" height="100%" fill="#fff"/><g fill="#111">${cells.join('')}</g></svg>`;
}
