import { describe, expect, it } from 'vitest';
import {
  chessMoveFromUci,
  chessMoveToUci,
  goMoveText,
  goPointFromVertex,
  xqMoveFromUci,
  xqMoveToUci,
} from '../../src/game/notation';

describe('engine move texts', () => {
  it('writes and reads Chinese chess moves with Red on rank 0', () => {
    const cannon = { fromRow: 7, fromCol: 7, toRow: 7, toCol: 4 };
    expect(xqMoveToUci(cannon)).toBe('h2e2');
    expect(xqMoveFromUci('H2E2 ')).toEqual(cannon);
    expect(xqMoveToUci({ fromRow: 0, fromCol: 0, toRow: 9, toCol: 8 })).toBe('a9i0');
  });

  it.each(['(none)', '0000', '', 'j2e2', 'h2e', 'h2e2x'])(
    'no Chinese chess move in %j',
    (answer) => {
      expect(xqMoveFromUci(answer)).toBeNull();
    },
  );

  it('writes and reads Go vertices without the letter I', () => {
    expect(goMoveText('white', [3, 15])).toBe('W Q16');
    expect(goMoveText('black', [3, 15])).toBe('B Q16');
    expect(goMoveText('black', null)).toBe('B pass');
    expect(goMoveText('white', [18, 8])).toBe('W J1');
    expect(goPointFromVertex('Q16')).toEqual([3, 15]);
    expect(goPointFromVertex('a19')).toEqual([0, 0]);
    expect(goPointFromVertex('T1')).toEqual([18, 18]);
  });

  it.each(['pass', 'resign', '', 'I5', 'Q20', 'Q0', 'Q160', 'U4'])(
    'no Go point in %j',
    (answer) => {
      expect(goPointFromVertex(answer)).toBeNull();
    },
  );

  it('writes chess moves with the promotion letter and reads them back', () => {
    expect(chessMoveToUci({ from: 'e7', to: 'e8', promotion: 'q' })).toBe('e7e8q');
    expect(chessMoveToUci({ from: 'e2', to: 'e4' })).toBe('e2e4');
    expect(chessMoveFromUci(' E7E8N\n')).toEqual({ from: 'e7', to: 'e8', promotion: 'n' });
    expect(chessMoveFromUci('e7e8')).toEqual({ from: 'e7', to: 'e8', promotion: 'q' });
    for (const none of ['(none)', '0000', 'e7e8k', 'bestmove e2e4']) {
      expect(chessMoveFromUci(none)).toBeNull();
    }
  });
});
