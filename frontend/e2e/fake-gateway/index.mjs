// The fake gateway: one Node process answering the direct gateway (REST, stream, WebSocket), the
// relay service (on its own port) and a test-control API under /__test. See README.md.
import http from 'node:http';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';
import { cors, matchPath, parseJsonBody, readBody, sendJson, sleep } from './http.mjs';
import { decodeJwt, makeJwt, newId } from './jwt.mjs';
import { createRoutes } from './routes.mjs';
import { createState } from './state.mjs';
import { createTurns } from './turns.mjs';
import { createSocketDrop } from './socketDrop.mjs';
import { qrSvg } from './billing.mjs';
import { createInstallers } from './installers.mjs';

const STREAMED = Symbol('streamed');
const HOST = '127.0.0.1';

function listen(server, port = 0) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

function headerObject(req) {
  const out = {};
  for (const [k, v] of Object.entries(req.headers)) out[k.toLowerCase()] = v;
  return out;
}

function logBody(body) {
  if (body && body.multipart) {
    return {
      multipart: body.multipart.map((part) => ({ ...part, data: undefined })),
    };
  }
  return body;
}

/**
 * Starts one fake gateway with its relay. Answers { url, relayUrl, servicesUrl, state, hub, close() }.
 * Options: port, relayPort (0 = ephemeral), seed.
 */
export async function startFakeGateway(options = {}) {
  let state = createState(options.seed);
  const installers = createInstallers();
  /** Requests held by a `hold` fault, each waiting for `/__test/fault/release` or a reset. */
  let heldRequests = [];
  const releaseHeld = () => {
    const held = heldRequests;
    heldRequests = [];
    for (const release of held) release();
    return held.length;
  };
  const children = new Set();
  const extraServers = new Set();
  const gatewayServer = http.createServer((req, res) => handle(req, res, 'gateway'));
  const relayServer = http.createServer((req, res) => handle(req, res, 'relay'));
  const servicesServer = http.createServer((req, res) => handle(req, res, 'services'));
  const wss = new WebSocketServer({ noServer: true });
  const clients = new Map(); // connection id → { ws, clientId, via }
  // Test-side sockets of the remote desktop bridge: they hear every "rd:*" frame a client sends.
  const rdPeers = new Set();

  const instance = {
    url: '',
    relayUrl: '',
    servicesUrl: '',
    get state() {
      return state;
    },
    close,
  };

  // ---- tokens ----

  function issueTokens(userId, { expInSec, refreshToken } = {}) {
    const exp = Math.floor(Date.now() / 1000) + (expInSec ?? state.accessTtlSec);
    const accessToken = makeJwt({ sub: userId, exp, jti: newId() });
    state.tokens.set(accessToken, { userId, exp, revoked: false });
    const refresh = refreshToken ?? `rt-${newId()}`;
    state.refreshTokens.set(refresh, { userId, revoked: false });
    return { accessToken, refreshToken: refresh, expiresIn: exp - Math.floor(Date.now() / 1000) };
  }

  function userOfToken(token) {
    const entry = token ? state.tokens.get(token) : undefined;
    if (!entry || entry.revoked || entry.exp * 1000 <= Date.now()) return null;
    return state.data.users.find((u) => u.id === entry.userId) ?? null;
  }

  function bearerOf(req) {
    const h = req.headers.authorization ?? '';
    return h.startsWith('Bearer ') ? h.slice(7) : null;
  }

  // ---- WebSocket hub ----

  const socketDrop = createSocketDrop(clients);
  const hub = {
    /** Drops every socket and refuses upgrades until `restore` (a turn's "dropSockets" step). */
    drop: () => socketDrop.drop(),
    restore: () => socketDrop.restore(),
    send(message, { clientId, exceptClientId, requireAck, raw } = {}) {
      if (raw !== undefined) {
        for (const c of clients.values()) {
          if ((!clientId || c.clientId === clientId) && c.ws.readyState === c.ws.OPEN)
            c.ws.send(raw);
        }
        return { sent: true };
      }
      const frame = { ...message };
      if (requireAck) {
        frame.requireAck = true;
        frame.messageId = frame.messageId ?? newId('msg-');
      }
      let count = 0;
      for (const c of clients.values()) {
        if (clientId && c.clientId !== clientId) continue;
        if (exceptClientId && c.clientId === exceptClientId) continue;
        if (c.ws.readyState === c.ws.OPEN) {
          c.ws.send(JSON.stringify(frame));
          count++;
        }
      }
      return { sent: count, messageId: frame.messageId };
    },
    close({ clientId, code = 1000, reason = '' } = {}) {
      let count = 0;
      for (const c of clients.values()) {
        if (clientId && c.clientId !== clientId) continue;
        c.ws.close(code, reason);
        count++;
      }
      return count;
    },
  };

  function acceptSocket(req, socket, head, who) {
    wss.handleUpgrade(req, socket, head, (ws) => {
      if (!who) {
        ws.close(4001, 'Unauthorized');
        return;
      }
      const id = newId();
      const entry = { ws, clientId: who.clientId, via: who.via, id };
      clients.set(id, entry);
      for (const message of state.greeting) ws.send(JSON.stringify(message));
      ws.on('message', (data) => {
        let message;
        try {
          message = JSON.parse(String(data));
        } catch {
          message = { invalid: String(data) };
        }
        state.wsReceived.push({ clientId: who.clientId, message, at: Date.now() });
        if (message?.type === 'ping' && state.pongEnabled)
          ws.send(JSON.stringify({ type: 'pong' }));
        if (message?.type === 'approval_response') turns.onApprovalResponse(message.payload);
        if (typeof message?.type === 'string' && message.type.startsWith('rd:')) {
          onRemoteDesktopFrame(who.clientId, message);
        }
      });
      ws.on('close', (code, reason) => {
        clients.delete(id);
        state.wsCloses.push({
          clientId: who.clientId,
          code,
          reason: String(reason),
          at: Date.now(),
        });
      });
    });
  }

  // ---- remote desktop bridge ----

  function onRemoteDesktopFrame(clientId, message) {
    const frame = JSON.stringify({ clientId, message });
    for (const peer of rdPeers) if (peer.readyState === peer.OPEN) peer.send(frame);
    const auto = state.rdAuto;
    if (!auto || message.type !== 'rd:session-request') return;
    const sessionId = message.payload?.sessionId;
    const answer =
      auto.mode === 'reject'
        ? {
            type: 'rd:session-reject',
            payload: { sessionId, message: auto.message, reason: auto.reason },
          }
        : { type: 'rd:session-accept', payload: { sessionId, iceServers: [] } };
    hub.send(answer, { clientId });
  }

  function acceptRemoteDesktopPeer(req, socket, head) {
    wss.handleUpgrade(req, socket, head, (ws) => {
      rdPeers.add(ws);
      ws.on('message', (data) => {
        try {
          const { clientId, message } = JSON.parse(String(data));
          if (message?.type) hub.send(message, { clientId });
        } catch {
          // not a frame of the bridge: ignored
        }
      });
      ws.on('close', () => rdPeers.delete(ws));
    });
  }

  function onUpgrade(req, socket, head, server) {
    const url = new URL(req.url, 'http://x');
    // The test's own bridge socket: neither logged nor subject to refusals.
    if (server === 'gateway' && url.pathname === '/__test/rd') {
      acceptRemoteDesktopPeer(req, socket, head);
      return;
    }
    const query = Object.fromEntries(url.searchParams);
    state.log.push({
      seq: ++state.seq,
      server,
      method: 'GET',
      path: url.pathname,
      query,
      headers: headerObject(req),
      upgrade: true,
      at: Date.now(),
    });
    if (state.refuseUpgrades > 0 || socketDrop.down) {
      if (!socketDrop.down) state.refuseUpgrades--;
      socket.end(
        'HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n',
      );
      return;
    }
    if (server === 'gateway' && url.pathname === '/ws') {
      const user = userOfToken(query.token);
      acceptSocket(req, socket, head, user ? { clientId: query.clientId, via: 'direct' } : null);
      return;
    }
    const tunnel = server === 'relay' ? matchPath('/relay/g/:id/ws', url.pathname) : null;
    if (tunnel) {
      const ticket = state.tickets.get(query.ticket);
      state.tickets.delete(query.ticket);
      const ok = ticket && ticket.gatewayId === tunnel.id && gatewayOnline(tunnel.id);
      acceptSocket(req, socket, head, ok ? { clientId: query.clientId, via: 'relay' } : null);
      return;
    }
    socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
  }

  // ---- the stream ----

  const turns = createTurns({ hub, getState: () => state });

  const routes = createRoutes({
    issueTokens,
    startStream: (ctx) => turns.start(ctx).then(() => STREAMED),
    turns,
  });

  // ---- relay ----

  function gatewayOnline(id) {
    return state.data.relayGateways.some((g) => g.id === id && g.online);
  }

  async function relayRoute(ctx) {
    const { method, path, body, req } = ctx;
    if (method === 'GET' && path === '/api/v1/health') return { body: { status: 'ok' } };
    if (method === 'POST' && path === '/api/v1/auth/login') {
      const user = state.data.users.find(
        (u) => u.username === body?.account && u.password === body?.password,
      );
      if (!user) return { status: 401, body: { success: false, error: '账号或密码错误' } };
      return {
        body: {
          success: true,
          data: { ...issueTokens(user.id), user: { id: user.id, username: user.username } },
        },
      };
    }
    const needUser = () => userOfToken(bearerOf(req));
    if (method === 'GET' && path === '/api/v1/gateways') {
      if (!needUser()) return { status: 401, body: { success: false, error: 'unauthorized' } };
      return { body: { success: true, data: state.data.relayGateways } };
    }
    const del = matchPath('/api/v1/gateways/:id', path);
    if (method === 'DELETE' && del) {
      if (!needUser()) return { status: 401, body: { success: false, error: 'unauthorized' } };
      const before = state.data.relayGateways.length;
      state.data.relayGateways = state.data.relayGateways.filter((g) => g.id !== del.id);
      if (before === state.data.relayGateways.length)
        return { status: 404, body: { success: false, error: 'gateway not found' } };
      return { body: { success: true } };
    }
    if (method === 'POST' && path === '/relay/ws-ticket') {
      const user = needUser();
      if (!user) return { status: 401, body: { success: false, error: 'unauthorized' } };
      const ticket = `tk-${newId()}`;
      state.tickets.set(ticket, { gatewayId: body?.gatewayId, userId: user.id });
      return { body: { success: true, data: { ticket } } };
    }
    const status = matchPath('/relay/g/:id/relay-status', path);
    if (method === 'GET' && status) {
      return {
        body: { success: true, data: { tunnel: gatewayOnline(status.id) ? 'online' : 'offline' } },
      };
    }
    // Stored files are also served here: another origin, for checks of where credentials go.
    if (method === 'GET' && matchPath('/files/:id', path)) return storedFile(path);
    const tunnel = /^\/relay\/g\/([^/]+)(\/.*)$/.exec(path);
    if (tunnel) {
      const id = decodeURIComponent(tunnel[1]);
      if (!gatewayOnline(id))
        return { status: 502, body: { success: false, error: 'gateway offline' } };
      return gatewayRoute({ ...ctx, path: tunnel[2] });
    }
    return { status: 404, body: { success: false, error: `no relay route ${method} ${path}` } };
  }

  // ---- the direct gateway ----

  function storedFile(path) {
    const file = state.files?.get(matchPath('/files/:id', path).id);
    if (!file) return { status: 404, body: { success: false, error: 'not found' } };
    return { raw: file.data, contentType: file.contentType ?? 'application/octet-stream' };
  }

  async function gatewayRoute(ctx) {
    const { method, path, req } = ctx;
    if (method === 'GET' && path === '/health') return { body: { status: 'ok' } };
    if (method === 'GET' && matchPath('/files/:id', path)) return storedFile(path);
    // The purchase entry's QR image, on this gateway's own origin (an image needs no token).
    if (method === 'GET' && path === '/payments/qr.svg')
      return { raw: Buffer.from(qrSvg()), contentType: 'image/svg+xml' };
    if (method === 'GET' && path.startsWith('/installers/')) {
      if (await installers.serve(decodeURIComponent(path.slice('/installers/'.length)), ctx.res))
        return STREAMED;
      return { status: 404, body: { success: false, error: 'not found' } };
    }
    if (!path.startsWith('/api/v1/'))
      return { status: 404, body: { success: false, error: 'not found' } };
    const sub = path.slice('/api/v1'.length);
    for (const [m, pattern, handler, opts] of routes) {
      if (m !== method) continue;
      const params = matchPath(pattern, sub);
      if (!params) continue;
      const user = userOfToken(bearerOf(req));
      if (!opts?.open && !user)
        return { status: 401, body: { success: false, error: 'unauthorized' } };
      const answer = await handler({
        ...ctx,
        params,
        user,
        data: state.data,
        state,
        hub,
        baseUrl: instance.url,
      });
      if (answer === STREAMED) return STREAMED;
      if (answer && typeof answer === 'object' && 'status' in answer && 'body' in answer)
        return answer;
      return { body: answer };
    }
    return { status: 404, body: { success: false, error: `no route ${method} ${sub}` } };
  }

  // ---- test control ----

  async function controlRoute({ method, path, body }) {
    const b = body ?? {};
    switch (`${method} ${path}`) {
      case 'POST /__test/reset':
        turns.endAll();
        socketDrop.restore();
        releaseHeld();
        hub.close({ code: 1001, reason: 'reset' });
        state = createState(b.seed ?? {});
        installers.clear();
        if (b.accessTtlSec) state.accessTtlSec = b.accessTtlSec;
        return { ok: true };
      case 'GET /__test/requests':
        return { requests: state.log };
      case 'DELETE /__test/requests':
        state.log = [];
        return { ok: true };
      case 'POST /__test/fault':
        state.faults.push({ count: 1, ...b });
        return { ok: true };
      case 'POST /__test/completions':
        state.completionAnswers.push(...(b.answers ?? []));
        return { ok: true, queued: state.completionAnswers.length };
      case 'POST /__test/fault/release':
        return { released: releaseHeld() };
      case 'POST /__test/tokens/issue': {
        const user = state.data.users.find((u) => u.id === (b.userId ?? 'u1'));
        return issueTokens(user.id, { expInSec: b.expInSec });
      }
      case 'POST /__test/tokens/expire':
      case 'POST /__test/tokens/revoke': {
        const expire = path.endsWith('expire');
        for (const [token, entry] of state.tokens) {
          if (b.token && b.token !== token) continue;
          if (expire) entry.exp = Math.floor(Date.now() / 1000) - 1;
          else entry.revoked = true;
        }
        if (!expire && (b.refreshToken || b.all)) {
          for (const [token, entry] of state.refreshTokens) {
            if (b.all || token === b.refreshToken) entry.revoked = true;
          }
        }
        return { ok: true };
      }
      case 'POST /__test/tokens/rotate':
        state.rotateRefresh = b.rotate !== false;
        return { ok: true };
      case 'GET /__test/tokens/adopted':
        return { adopted: state.adopted };
      case 'POST /__test/ws/push':
        return hub.send(b.message, { clientId: b.clientId, requireAck: b.requireAck, raw: b.raw });
      case 'POST /__test/ws/close':
        return { closed: hub.close(b) };
      case 'POST /__test/ws/restart': {
        hub.send({ type: 'gateway_restarting' }, { clientId: b.clientId });
        await sleep(20);
        return {
          closed: hub.close({ clientId: b.clientId, code: b.code ?? 1012, reason: 'restart' }),
        };
      }
      case 'POST /__test/ws/pong':
        state.pongEnabled = b.enabled !== false;
        return { ok: true };
      case 'POST /__test/ws/refuse':
        state.refuseUpgrades = b.count ?? 1;
        return { ok: true };
      case 'GET /__test/ws/clients':
        return {
          clients: [...clients.values()].map((c) => ({ clientId: c.clientId, via: c.via })),
        };
      case 'GET /__test/ws/received':
        return { received: state.wsReceived, closes: state.wsCloses };
      case 'POST /__test/stream/script':
        state.streamScript = b;
        return { ok: true };
      case 'POST /__test/stream/release':
        return { released: turns.release() };
      case 'POST /__test/files': {
        // A file served back at an absolute URL with the given type, for viewer tests.
        const id = `t${(state.testFileCount = (state.testFileCount ?? 0) + 1)}`;
        state.files = state.files ?? new Map();
        const data = Buffer.from(b.base64 ?? '', 'base64');
        state.files.set(id, {
          filename: b.name,
          contentType: b.contentType,
          size: data.length,
          data,
        });
        return { url: `${instance.url}/files/${id}` };
      }
      case 'POST /__test/installers':
        return installers.register(b);
      case 'POST /__test/installers/release':
        return { released: installers.release() };
      case 'GET /__test/installers/stalled':
        return { stalled: installers.stalled() };
      case 'GET /__test/in-flight':
        return { maxInFlight: state.maxInFlight };
      case 'POST /__test/body-limit':
        state.bodyLimit = b.bytes ? { bytes: b.bytes, path: b.path } : null;
        return { ok: true };
      case 'POST /__test/session-state':
        state.sessionState[b.sessionId] = b.state;
        return { ok: true };
      case 'POST /__test/rd/auto':
        state.rdAuto = b.mode === 'accept' || b.mode === 'reject' ? b : null;
        return { ok: true };
      case 'POST /__test/ws/greeting':
        state.greeting = b.messages ?? [];
        return { ok: true };
      case 'POST /__test/services':
        state.services = b;
        return { ok: true };
      case 'POST /__test/relay':
        if (b.gateways) state.data.relayGateways = b.gateways;
        if (b.status) Object.assign(state.data.relayStatus, b.status);
        return { ok: true };
      case 'POST /__test/spawn': {
        const child = await startFakeGateway({ seed: b.seed });
        children.add(child);
        return { url: child.url, relayUrl: child.relayUrl, servicesUrl: child.servicesUrl };
      }
      case 'POST /__test/shutdown':
        setTimeout(() => void close(), 10);
        return { ok: true };
      case 'POST /__test/probe-port': {
        const first = b.firstPort ?? 3001;
        for (let port = first; port < first + 11; port++) {
          const server = http.createServer((req, res) => handle(req, res, 'gateway'));
          // The program's socket goes to the port it found, too.
          server.on('upgrade', (req, socket, head) => onUpgrade(req, socket, head, 'gateway'));
          // A stopped gateway answers nothing more: a kept-alive connection that outlived
          // `close()` would go on answering the page's port probe.
          const sockets = new Set();
          server.on('connection', (socket) => {
            sockets.add(socket);
            socket.on('close', () => sockets.delete(socket));
          });
          server.dropConnections = () => {
            for (const socket of sockets) socket.destroy();
          };
          try {
            await listen(server, port);
            extraServers.add(server);
            return { port };
          } catch {
            server.close();
          }
        }
        return { status: 503, error: 'no free port' };
      }
      case 'DELETE /__test/probe-port':
        for (const server of extraServers) {
          server.close();
          server.dropConnections();
        }
        extraServers.clear();
        return { ok: true };
      default:
        return { status: 404, error: `no control route ${method} ${path}` };
    }
  }

  // ---- the weather chip's outside services (reverse geocoding, IP location, weather) ----

  function weatherRecord(city) {
    return {
      current_condition: [
        {
          temp_C: '21',
          FeelsLikeC: '20',
          humidity: '40',
          windspeedKmph: '9',
          weatherCode: '116',
          weatherDesc: [{ value: 'Partly cloudy' }],
          lang_zh: [{ value: '局部多云' }],
        },
      ],
      nearest_area: [{ areaName: [{ value: city }] }],
    };
  }

  function servicesRoute({ path }) {
    const s = state.services;
    const pick = (set, fallback) =>
      set ? { status: set.status ?? 200, body: set.body } : fallback;
    if (path === '/reverse') return pick(s.reverse, { body: { address: { city: '深圳市' } } });
    if (path === '/json/') return pick(s.ip, { body: { city: 'Shenzhen' } });
    const city = decodeURIComponent(path.slice(1));
    if (!city) return { status: 404, body: {} };
    const set = s.weather?.[city] ?? s.weather?.['*'];
    return pick(set, { body: weatherRecord(city) });
  }

  // ---- request handling ----

  function handle(req, res, server) {
    // A client that gives up half-way (a time-out test) must not bring the fake down.
    serve(req, res, server).catch((error) => {
      if (!res.headersSent && !res.destroyed)
        sendJson(res, 500, { success: false, error: String(error) });
    });
  }

  async function serve(req, res, server) {
    cors(req, res);
    const url = new URL(req.url, 'http://x');
    const path = url.pathname;
    const method = req.method ?? 'GET';
    if (path.startsWith('/__test/')) {
      if (method === 'OPTIONS') return void res.writeHead(204).end();
      const body = parseJsonBody(await readBody(req), req.headers['content-type']);
      try {
        const answer = await controlRoute({ method, path, body });
        return sendJson(res, answer?.status ?? 200, answer);
      } catch (error) {
        return sendJson(res, 500, { error: String(error?.stack ?? error) });
      }
    }
    // Requests in flight per path (counted from arrival, so a client that waits for each answer
    // before the next request never gets past 1).
    const flight = method === 'OPTIONS' ? null : `${method} ${path}`;
    if (flight) {
      const { inFlight, maxInFlight } = state;
      inFlight[flight] = (inFlight[flight] ?? 0) + 1;
      maxInFlight[flight] = Math.max(maxInFlight[flight] ?? 0, inFlight[flight]);
      res.on('close', () => inFlight[flight]--);
    }
    const raw = method === 'OPTIONS' ? Buffer.alloc(0) : await readBody(req);
    const body = method === 'OPTIONS' ? undefined : parseJsonBody(raw, req.headers['content-type']);
    const entry = {
      seq: ++state.seq,
      server,
      method,
      path,
      query: Object.fromEntries(url.searchParams),
      headers: headerObject(req),
      body: logBody(body),
      at: Date.now(),
    };
    state.log.push(entry);
    if (method === 'OPTIONS') return void res.writeHead(204).end();
    const limit = state.bodyLimit;
    if (limit && raw.length > limit.bytes && (!limit.path || limit.path === path))
      return sendJson(res, 413, { success: false, error: 'request entity too large' });

    const faultIndex = state.faults.findIndex(
      (f) => f.path === path && (!f.method || f.method === method) && f.count > 0,
    );
    if (faultIndex >= 0) {
      const fault = state.faults[faultIndex];
      fault.count--;
      if (fault.count <= 0) state.faults.splice(faultIndex, 1);
      if (fault.hang) return; // never answers; the client has to give up
      if (fault.destroy) return void req.socket.destroy(); // the connection drops
      if (fault.delayMs) await sleep(fault.delayMs);
      if (fault.hold) await new Promise((release) => heldRequests.push(release));
      if (fault.status !== undefined) {
        if (res.destroyed) return;
        if (typeof fault.body === 'string') {
          res.writeHead(fault.status, { 'Content-Type': fault.contentType ?? 'text/plain' });
          return void res.end(fault.body);
        }
        return sendJson(
          res,
          fault.status,
          fault.body ?? { success: false, error: `fault ${fault.status}` },
        );
      }
    }

    try {
      const ctx = { method, path, body, query: entry.query, req, res };
      const answer =
        server === 'relay'
          ? await relayRoute(ctx)
          : server === 'services'
            ? servicesRoute(ctx)
            : await gatewayRoute(ctx);
      if (answer === STREAMED) return;
      if (answer.raw) {
        res.writeHead(200, { 'Content-Type': answer.contentType });
        return void res.end(answer.raw);
      }
      return sendJson(res, answer.status ?? 200, answer.body);
    } catch (error) {
      return sendJson(res, 500, { success: false, error: String(error?.message ?? error) });
    }
  }

  gatewayServer.on('upgrade', (req, socket, head) => onUpgrade(req, socket, head, 'gateway'));
  relayServer.on('upgrade', (req, socket, head) => onUpgrade(req, socket, head, 'relay'));

  const port = await listen(gatewayServer, options.port ?? 0);
  const relayPort = await listen(relayServer, options.relayPort ?? 0);
  instance.url = `http://${HOST}:${port}`;
  instance.relayUrl = `http://${HOST}:${relayPort}`;
  instance.servicesUrl = `http://${HOST}:${await listen(servicesServer, 0)}`;
  instance.hub = hub;
  instance.decodeJwt = decodeJwt;

  async function close() {
    installers.release();
    for (const child of children) await child.close();
    children.clear();
    for (const server of extraServers) server.close();
    for (const c of clients.values()) c.ws.terminate();
    for (const peer of rdPeers) peer.terminate();
    wss.close();
    const shut = (s) =>
      new Promise((resolve) => {
        s.closeAllConnections?.();
        s.close(() => resolve());
      });
    await Promise.all([shut(gatewayServer), shut(relayServer), shut(servicesServer)]);
  }

  return instance;
}

// Run directly: start one instance and print its addresses as one JSON line.
if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const arg = (name) => {
    const i = process.argv.indexOf(name);
    return i >= 0 ? Number(process.argv[i + 1]) : undefined;
  };
  const gateway = await startFakeGateway({ port: arg('--port'), relayPort: arg('--relay-port') });
  const { url, relayUrl, servicesUrl } = gateway;
  process.stdout.write(`${JSON.stringify({ url, relayUrl, servicesUrl })}\n`);
  const stop = () => gateway.close().then(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}
