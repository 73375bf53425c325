// The real program in a fresh home under WebKitWebDriver, for one test.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver, Session } from './webdriver.mjs';

// Runs `fn(session, home)` against `binary` and ends the program afterwards; `env` is added to
// the program's environment.
export async function withProgram(binary, fn, env = {}) {
  const home = mkdtempSync(join(tmpdir(), 'velmaro-program-'));
  const driver = await Driver.start({
    LOCALAPPDATA: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    ...env,
  });
  let session;
  try {
    session = await Session.open(driver, binary);
    return await fn(session, home);
  } finally {
    if (session) await session.close();
    await driver.stop();
    rmSync(home, { recursive: true, force: true });
  }
}
