// Files dragged from another program onto the chat input of the real program: the page gets the
// drop as browser data over the input, the path event arrives as well, and the files become
// attachments; a sent PDF and workbook open in the attachment viewer (the PDF worker, fonts and
// character maps come from the program's embedded files). The drags come from a small GTK drag
// source, the pointer is driven through XTest.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chineseSeed, e2eDir, openChat } from './chatapp.mjs';
import { findWindow, until, xtool, xwininfo } from './x11.mjs';

const SOURCE = process.env.VELMARO_DRAGSOURCE;
assert.ok(process.env.VELMARO_BINARY && SOURCE, 'VELMARO_BINARY and VELMARO_DRAGSOURCE must be set');
const { makePdf, makeXlsx } = await import(join(e2eDir, 'fixtures.mjs'));
const TITLE = 'velmaro drag source';

describe('dropping files on the chat input of the desktop program', () => {
  let app;
  let source = null;
  let text;
  let pdf;
  let xlsx;

  before(async () => {
    app = await openChat({ prefix: 'velmaro-chatdrop-', seed: chineseSeed() });
    const write = (name, bytes) => {
      const path = join(app.home, name);
      writeFileSync(path, bytes);
      return path;
    };
    text = write('report.txt', 'quarterly figures\n');
    pdf = write('figures.pdf', makePdf(['First page', 'Second page']));
    xlsx = write(
      'numbers.xlsx',
      makeXlsx([
        ['region', 'sales'],
        ['north', 120],
        ['south', 80],
      ]),
    );
    await app.session.exec(() => {
      window.__drops = [];
      window.__domDrops = [];
      window.__VELMARO__.event.listen('velmaro://drag-drop', (e) => window.__drops.push(e));
      const input = document.querySelector('[data-testid="chat-input"]');
      input.addEventListener('drop', (e) =>
        window.__domDrops.push(Array.from(e.dataTransfer.types)),
      );
    });
  });

  after(async () => {
    source?.kill();
    await app?.close();
  });

  const chips = () =>
    app.session.exec(() =>
      Array.from(
        document.querySelectorAll('[data-testid="input-attachments"] [data-kind]'),
        (c) => c.getAttribute('title'),
      ),
    );
  const viewerText = () =>
    app.session.exec(
      () => document.querySelector('.attachment-viewer')?.innerText ?? '(no viewer)',
    );
  const explained = (e) =>
    viewerText().then((shown) => {
      throw new Error(`${e.message}; the viewer shows: ${shown}`);
    });

  // Drags the files from a new drag source window onto the middle of the input box. Every
  // source opens at the screen's corner, so the one before is closed first.
  async function dragOnto(files) {
    source?.kill();
    await until(() => !findWindow(0, TITLE), 'the earlier drag source gone');
    source = spawn(SOURCE, [TITLE, ...files], { stdio: 'ignore' });
    const from = xwininfo(await until(() => findWindow(0, TITLE), 'the drag source'));
    const to = xwininfo(app.main);
    const box = await app.session.exec(() => {
      const r = document.querySelector('[data-testid="chat-input-box"]').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2, scale: window.devicePixelRatio };
    });
    xtool(
      'drag',
      from.x + Math.round(from.width / 2),
      from.y + Math.round(from.height / 2),
      to.x + Math.round(box.x * box.scale),
      to.y + Math.round(box.y * box.scale),
    );
  }

  test('a dropped file reaches the page over the input, as the path event and as a chip', async () => {
    await dragOnto([text]);
    const domDrops = await until(
      () => app.session.exec(() => (window.__domDrops.length ? window.__domDrops : null)),
      'the drop on the input',
    );
    assert.ok(domDrops[0].includes('text/uri-list'), `drop types: ${domDrops[0]}`);
    const drops = await until(
      () => app.session.exec(() => (window.__drops.length ? window.__drops : null)),
      'the path event',
    );
    assert.deepEqual(drops[0].payload.paths, [text]);
    assert.deepEqual(await until(async () => (await chips()).length && chips(), 'the chip'), [
      'report.txt',
    ]);
    // The file's URI did not land in the text box as text.
    assert.equal(await app.session.exec(() => document.querySelector('textarea').value), '');
    await app.click('[data-testid="input-attachments"] [aria-label="移除附件"]');
    await until(async () => (await chips()).length === 0, 'the chip removed');
  });

  test('a dropped PDF and workbook are sent and open in the viewer', async () => {
    await dragOnto([pdf, xlsx]);
    assert.deepEqual(
      await until(async () => (await chips()).length === 2 && chips(), 'two chips'),
      ['figures.pdf', 'numbers.xlsx'],
    );
    await app.type('[data-testid="chat-input-box"]', 'see the attached files');
    await app.click('[data-testid="main-button"]');
    // The sent message's file chips, in order (their names are the files' own until the
    // messages are read back from the gateway, which keeps the data URLs only).
    const openChip = (index) =>
      until(
        () =>
          app.session.exec((i) => {
            const bubbles = document.querySelectorAll('.message-row.user .attachments');
            const chip = bubbles[bubbles.length - 1]?.querySelectorAll('button')[i];
            chip?.click();
            return !!chip;
          }, index),
        `file chip ${index} of the sent message`,
      );
    await until(
      () =>
        app.session.exec(() =>
          Array.from(document.querySelectorAll('.message-row.user')).some((row) =>
            row.textContent.includes('see the attached files'),
          ),
        ),
      'the sent message',
    );
    await until(
      () =>
        app.session.exec(
          () => document.querySelector('[data-testid="main-button"]')?.dataset.kind !== 'stop',
        ),
      'the turn over',
    );

    await openChip(0);
    await until(
      async () =>
        (await app.session.exec(() => document.querySelector('.pdf-pages')?.textContent)) ===
        '1 / 2',
      'the PDF renderer on page one',
    ).catch(explained);
    await until(
      () =>
        app.session.exec(() => {
          const canvas = document.querySelector('.viewer-canvas-frame canvas');
          if (!canvas || !canvas.width) return false;
          const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
          for (let i = 0; i < data.length; i += 4) if (data[i] < 128 && data[i + 3] > 0) return true;
          return false;
        }),
      'the PDF page drawn',
    );
    await app.session.exec(() =>
      Array.from(document.querySelectorAll('.attachment-viewer button'))
        .find((b) => b.textContent === '关闭')
        .click(),
    );
    await until(async () => !(await app.has('.attachment-viewer')), 'the viewer closed');

    await openChip(1);
    const rows = await until(
      () =>
        app.session.exec(() => {
          const trs = document.querySelectorAll('.sheet-table tr');
          return trs.length
            ? Array.from(trs, (tr) => Array.from(tr.children, (c) => c.textContent.trim()))
            : null;
        }),
      'the sheet table',
    ).catch(explained);
    assert.deepEqual(
      rows.slice(-2).map((cells) => cells.slice(-2)),
      [
        ['north', '120'],
        ['south', '80'],
      ],
    );
  });
});
