// @vitest-environment node
// The layer rule as ESLint applies it to the front end: each wrong import below is one a newcomer
// could write, placed in a file of the real tree so the real folders resolve.
import { ESLint } from 'eslint';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const frontendDir = fileURLToPath(new URL('..', import.meta.url));
const eslint = new ESLint({ cwd: frontendDir });

async function ruleIds(file: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: `${frontendDir}/${file}` });
  return result.messages.map((message) => message.ruleId ?? message.message);
}

describe('front-end layers', () => {
  it.each([
    ['a lower layer importing a higher one', 'src/ui/Probe.ts', "import '../gateway';"],
    ['a feature importing a screen', 'src/pet/Probe.ts', "import '../screens/home/HomeScreen';"],
    ['a screen importing the app', 'src/screens/home/Probe.ts', "import '../../app/App';"],
    ['a feature reached past its index.ts', 'src/app/Probe.ts', "import '../pet/layout';"],
    ['one screen importing another', 'src/screens/notes/Probe.ts', "import '../tasks/tasks';"],
  ])('refuses %s', async (_what, file, code) => {
    expect(await ruleIds(file, code)).toContain('import/no-restricted-paths');
  });

  it.each([
    ['a layer importing one below', 'src/gateway/Probe.ts', "import '../ui/toast';"],
    [
      'a screen importing a feature through its index',
      'src/screens/notes/Probe.ts',
      "import '../../pet';",
    ],
    [
      'a file of a feature importing its own files',
      'src/chat/Probe.ts',
      "import './model/Session';",
    ],
  ])('allows %s', async (_what, file, code) => {
    expect(await ruleIds(file, code)).toEqual([]);
  });

  it('checks every source file for import circles', async () => {
    // The circle check reads the files on disk, so a text given here cannot close one: what is
    // checked is that the check is on wherever the layers are.
    for (const file of [
      'src/gateway/tokens.ts',
      'src/screens/notes/NotesPage.tsx',
      'src/main.tsx',
    ]) {
      const config = await eslint.calculateConfigForFile(file);
      expect(config.rules['import/no-cycle']?.[0], file).toBe(2);
    }
  });
});
