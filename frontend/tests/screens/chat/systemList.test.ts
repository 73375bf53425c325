// The chat's check of the system model list for a session in system mode.
import { describe, expect, it } from 'vitest';
import { checkSystemList } from '../../../src/screens/chat/systemList';

describe('system list', () => {
  it.each([
    ['empty list in system mode', [], true, 'sm1', { clearSelection: true, empty: true }],
    ['empty list, nothing chosen', [], true, null, { clearSelection: false, empty: true }],
    ['unknown chosen id', [{ id: 'a' }], true, 'sm1', { clearSelection: true, empty: false }],
    ['known chosen id', [{ id: 'sm1' }], true, 'sm1', { clearSelection: false, empty: false }],
    ['custom mode', [], false, 'sm1', { clearSelection: false, empty: false }],
  ])('%s', (_name, list, system, selected, check) => {
    expect(checkSystemList(list, system, selected)).toEqual(check);
  });
});
