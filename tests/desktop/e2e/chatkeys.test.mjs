// The session switcher of the real program's chat page answers Ctrl+Q typed on the X keyboard
// (XTest): held Ctrl shows the switcher on the previously used session, releasing it switches.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { chineseSeed, openChat } from './chatapp.mjs';
import { activate, until, untilNudged, xtool } from './x11.mjs';

assert.ok(process.env.VELMARO_BINARY, 'VELMARO_BINARY must be set');

describe('keyboard session switching in the desktop program', () => {
  let app;

  before(async () => {
    // Two sessions of one agent: "First chat" (with the default messages) and "Notes".
    app = await openChat({
      prefix: 'velmaro-chatkeys-',
      seed: chineseSeed((first) => [first, { ...first, id: 's2', title: 'Notes' }]),
      // Without a session in the address, which the page would apply again on its next load.
      hash: '#/chat',
    });
  });

  after(async () => {
    await app?.close();
  });

  const selected = () =>
    app.session.exec(() =>
      document.querySelector('.session-row.selected')?.getAttribute('data-session-id'),
    );
  const keysSeen = () => app.session.exec(() => window.__keys.join(' '));

  test('Ctrl+Q switches to the previously used session', async () => {
    await until(selected, 'a session selected');
    await app.click('.session-row[data-session-id="s2"]');
    await until(async () => (await selected()) === 's2', 'Notes selected');
    await app.click('.session-row[data-session-id="s1"]');
    await until(async () => (await selected()) === 's1', 'First chat selected');

    await app.session.exec(() => {
      window.__keys = [];
      window.addEventListener(
        'keydown',
        (e) => window.__keys.push(`${e.ctrlKey ? 'Ctrl+' : ''}${e.key}`),
        true,
      );
      window.addEventListener('keyup', (e) => window.__keys.push(`up:${e.key}`), true);
      window.addEventListener('blur', () => window.__keys.push('blur'));
      window.addEventListener('focus', () => window.__keys.push('focus'));
      // A toast may be gone again before a loaded machine's next look: every one shown is kept.
      window.__toasts = [];
      new MutationObserver(() => {
        for (const t of document.querySelectorAll('[data-testid="toast"]'))
          if (!window.__toasts.includes(t.textContent)) window.__toasts.push(t.textContent);
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    // The keyboard reaches the page once the window manager has given main the focus: a lone
    // Shift, repeated until the page hears it, tells.
    await activate(app.main);
    await untilNudged(
      app.main,
      async () => {
        xtool('key', 'Shift_L');
        return (await keysSeen()).includes('Shift');
      },
      'the keyboard in the page',
    );

    xtool('keydown', 'Control_L');
    try {
      xtool('key', 'q');
      const highlighted = await untilNudged(
        app.main,
        () =>
          app.session.exec(
            () =>
              document.querySelector('.session-switcher .switcher-item.highlighted .title')
                ?.textContent,
          ),
        'the session switcher',
      ).catch(async (e) => {
        throw new Error(
          `${e.message}; keys seen: ${await keysSeen()}; active ${xtool('active')}, main ${app.main}`,
        );
      });
      assert.equal(highlighted, 'Notes');
    } finally {
      xtool('keyup', 'Control_L');
    }
    await untilNudged(
      app.main,
      async () => (await selected()) === 's2',
      'Notes selected by Ctrl+Q',
    ).catch(async (e) => {
      throw new Error(
        `${e.message}; selected ${await selected()}; keys seen: ${await keysSeen()}; active ${xtool('active')}, main ${app.main}`,
      );
    });
    await until(
      () => app.session.exec(() => window.__toasts.some((t) => t.includes('已切换到：Notes'))),
      'the switch toast',
    );
    assert.equal(await app.has('.session-switcher'), false);
    // The program itself left Ctrl+Q to the page: it is still running, its page still there.
    assert.equal(await selected(), 's2');
  });
});
