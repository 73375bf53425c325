// Chat turns of the fake gateway: the SSE answer of the stream request, its WebSocket mirror, the
// scripted steps (plain events, approval waits, holds), stops through the session reset and
// messages inserted while a turn runs. The folded assistant message is stored when a turn ends,
// so a client that reloads its messages sees what the stream showed.
import { newId } from './jwt.mjs';
import { sleep } from './http.mjs';

const DEFAULT_QUOTA = {
  totalRemainingCredits: 12300,
  totalRemainingCreditsDisplay: '123.00',
  freeTierRemainingCredits: 9955,
  paidTierRemainingCredits: 2345,
};

function defaultScript(body) {
  return {
    events: [
      { event: { type: 'content', data: `echo: ${body?.content ?? ''}`, modelName: 'free-model' } },
      {
        event: {
          type: 'complete',
          status: 'success',
          modelName: 'free-model',
          quota: DEFAULT_QUOTA,
        },
      },
    ],
  };
}

/** What a client builds from the turn's events: groups with executions, text, status, usage. */
function createFold() {
  const fold = { groups: [], content: '', status: 'streaming', modelName: null, usage: null };
  const group = (id) => fold.groups.find((g) => g.id === id);
  fold.apply = (event) => {
    switch (event.type) {
      case 'tool_call_start': {
        const call = event.toolCall ?? {};
        if (!group(call.id)) fold.groups.push({ toolCalls: [], ...call });
        break;
      }
      case 'tool_call_start_chunk':
      case 'tool_call_start_reasoning_chunk': {
        const g = group(event.id);
        const key = event.type === 'tool_call_start_chunk' ? 'content' : 'reasoningContent';
        if (g) g[key] = (g[key] ?? '') + (event.chunk ?? '');
        if (event.modelName) fold.modelName = event.modelName;
        break;
      }
      case 'tool_call_execute': {
        const g = group(event.toolCallId);
        if (g && !(g.toolCalls ?? []).some((x) => x.id === event.id)) {
          g.toolCalls = [
            ...(g.toolCalls ?? []),
            {
              id: event.id,
              toolName: event.toolName,
              actionName: event.actionName,
              status: 'pending',
              input: event.input,
              startedAt: event.startedAt ?? Date.now(),
            },
          ];
        }
        if (event.modelName) fold.modelName = event.modelName;
        break;
      }
      case 'tool_call_result': {
        const g = group(event.toolCallId);
        const x = g?.toolCalls?.find((c) => c.id === event.id);
        if (x)
          Object.assign(x, { status: event.status, output: event.output, finishedAt: Date.now() });
        if (event.modelName) fold.modelName = event.modelName;
        break;
      }
      case 'user_insert_message': {
        const m = event.message;
        if (m && fold.groups.length > 0 && !group(`insert-${m.id}`)) {
          fold.groups.push({
            id: `insert-${m.id}`,
            userInsert: { id: m.id, content: m.content, attachments: m.attachments ?? [] },
          });
        }
        break;
      }
      case 'content':
        fold.content += event.data ?? '';
        if (event.modelName) fold.modelName = event.modelName;
        break;
      case 'complete':
        fold.status = event.status === 'error' ? 'error' : 'completed';
        if (event.modelName) fold.modelName = event.modelName;
        break;
      case 'message_usage':
        fold.usage = event.usage ?? null;
        break;
      case 'error':
        fold.status = 'error';
        break;
      default:
    }
  };
  return fold;
}

/**
 * The turns of one fake gateway. `hub` sends WebSocket frames; `getState` answers the current
 * state record (a reset replaces it, which ends every running turn).
 */
export function createTurns({ hub, getState }) {
  /** session id → the running turn */
  const running = new Map();

  function endAll(reason) {
    for (const turn of running.values()) turn.stop(reason);
  }

  async function start({ res, params, body }) {
    const state = getState();
    const sessionId = params.id;
    const session = state.data.sessions.find((s) => String(s.id) === sessionId);
    const agentId = session?.agentId ?? null;
    const assistantMessageId = newId('msg-');
    const script = state.streamScript ?? defaultScript(body);
    state.streamScript = null;
    const mirrorMode = script.mirror ?? 'all';
    const senderId = body?.clientId;
    state.sessionState[sessionId] = script.state ?? {
      isGenerating: true,
      currentMessageId: assistantMessageId,
      plan: null,
    };

    const mirror = (event) => {
      if (mirrorMode === 'none') return;
      hub.send(
        {
          type: 'session_stream',
          payload: { sessionId, agentId, assistantMessageId, type: event.type, event },
        },
        mirrorMode === 'others' ? { exceptClientId: senderId } : {},
      );
    };
    const userMessage = {
      id: body?.userMessageId ?? newId('um-'),
      sessionId,
      role: 'user',
      content: body?.content ?? '',
      attachments: body?.attachments ?? [],
      createdAt: new Date().toISOString(),
      toolCalls: [],
      status: 'completed',
    };
    state.data.messages.push(userMessage);
    res.writeHead(200, {
      'Content-Type': 'text/event-stream',
      'Cache-Control': 'no-cache',
      Connection: 'keep-alive',
    });
    res.flushHeaders();

    const fold = createFold();
    let sseOpen = true;
    let sent = 0;
    let wake = null;
    let writing = Promise.resolve();
    // Set by a "dropSockets" step: the sockets stay down until the turn has ended.
    let socketsDropped = false;
    const turn = {
      sessionId,
      agentId,
      assistantMessageId,
      stopped: false,
      /** Set while the script waits; a matching approval answer, a release or a stop wakes it. */
      waitingFor: null,
      wake(value) {
        const w = wake;
        wake = null;
        turn.waitingFor = null;
        w?.(value);
      },
      stop() {
        if (turn.stopped) return;
        turn.stopped = true;
        turn.wake(null);
      },
      emit,
    };
    res.on('close', () => {
      sseOpen = false;
    });

    function writeSse(text) {
      if (!sseOpen) return Promise.resolve();
      const bytes = Buffer.from(text, 'utf8');
      const size = script.chunkBytes;
      if (!size || size <= 0) {
        res.write(bytes);
        return Promise.resolve();
      }
      // Piece by piece, each in its own turn of the loop, so the client reads them separately.
      writing = writing.then(async () => {
        for (let at = 0; at < bytes.length && sseOpen; at += size) {
          res.write(bytes.subarray(at, at + size));
          await sleep(1);
        }
      });
      return writing;
    }

    async function emit(scripted) {
      // A script cannot know the answer's id in advance: "$assistant" stands for it.
      const event =
        scripted.messageId === '$assistant'
          ? { ...scripted, messageId: assistantMessageId }
          : scripted;
      fold.apply(event);
      await writeSse(`data: ${JSON.stringify(event)}\n\n`);
      mirror(event);
      sent++;
      if (script.cutSseAfter !== undefined && sent === script.cutSseAfter && sseOpen) {
        sseOpen = false;
        res.destroy();
      }
    }

    const waitFor = (what) =>
      new Promise((resolve) => {
        turn.waitingFor = what;
        wake = resolve;
      });

    async function run(steps) {
      for (const step of steps ?? []) {
        if (turn.stopped) return;
        if (step.delayMs) await sleep(step.delayMs);
        if (turn.stopped) return;
        if (step.hold) {
          await waitFor({ kind: 'release' });
          continue;
        }
        if (step.dropSockets) {
          hub.drop();
          socketsDropped = true;
          continue;
        }
        if (step.approval) {
          const { token, command, errorMessage } = step.approval;
          const event = { type: 'approval_pending', approvalToken: token, errorMessage };
          if (command !== undefined) event.input = { command };
          const answer = waitFor({ kind: 'approval', token });
          await emit(event);
          const approved = await answer;
          if (approved === null) return;
          await run(approved ? step.allow : step.deny);
          continue;
        }
        await emit(step.event ?? step);
      }
    }

    running.set(sessionId, turn);
    // Every client, the sender too, learns of the turn over the socket before the first event.
    mirror({ type: 'user_message', message: userMessage });
    mirror({ type: 'message_start', assistantMessageId });
    await run(script.events);
    if (script.hold && !turn.stopped) await waitFor({ kind: 'release' });
    await writing;
    running.delete(sessionId);

    // The gateway keeps the turn's message before it says the turn ended: a client that reloads
    // at the end marker finds it.
    if (getState() === state) {
      state.data.messages.push({
        id: assistantMessageId,
        sessionId,
        role: 'assistant',
        content: fold.content,
        attachments: [],
        createdAt: new Date().toISOString(),
        toolCalls: fold.groups,
        status: fold.status === 'streaming' ? 'completed' : fold.status,
        modelName: fold.modelName ?? 'free-model',
        usage: fold.usage,
        feedback: null,
        midTurn: false,
      });
      if (!script.state)
        state.sessionState[sessionId] = { isGenerating: false, currentMessageId: null, plan: null };
    }
    if (turn.stopped) {
      // A reset: the SSE ends without its end marker and every client hears that the turn stopped.
      if (sseOpen) res.end();
      if (getState() === state) {
        hub.send({
          type: 'session_stopped',
          payload: { sessionId, agentId, assistantMessageId, removedUserMessageId: null },
        });
      }
      if (socketsDropped) hub.restore();
      return;
    }
    const done = script.done ?? 'raw';
    if (sseOpen) {
      const line =
        done === 'json-string' ? '"[DONE]"' : done === 'object' ? '{"type":"[DONE]"}' : '[DONE]';
      await writeSse(`data: ${line}\n\n`);
      res.end();
    }
    mirror({ type: '[DONE]' });
    if (socketsDropped) hub.restore();
  }

  return {
    start,
    endAll,
    running(sessionId) {
      return running.get(String(sessionId)) ?? null;
    },
    /** An `approval_response` from a socket: wakes the turn waiting for that token (any, without one). */
    onApprovalResponse(payload) {
      for (const turn of running.values()) {
        const w = turn.waitingFor;
        if (w?.kind !== 'approval') continue;
        if (w.token !== undefined && w.token !== null && w.token !== payload?.token) continue;
        turn.wake(payload?.approved === true);
        return;
      }
    },
    /** Ends every hold. */
    release() {
      let count = 0;
      for (const turn of running.values()) {
        if (turn.waitingFor?.kind === 'release') {
          turn.wake(true);
          count++;
        }
      }
      return count;
    },
    /** The session's reset: stops its running turn. */
    stop(sessionId) {
      const turn = running.get(String(sessionId));
      turn?.stop();
      return Boolean(turn);
    },
  };
}
