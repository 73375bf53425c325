// The fake gateway's data: one account, a few records of every kind, the tokens it issued and the
// test knobs. `createState(seed)` starts from the defaults; a seed replaces whole collections.

import { quotaSeeds } from './billing.mjs';

const iso = (ms) => new Date(ms).toISOString();
const T0 = Date.UTC(2025, 0, 15, 8, 0, 0);

export function defaultData() {
  return {
    users: [
      {
        id: 'u1',
        username: 'demo',
        password: 'demo-pass',
        nickname: 'Demo',
        email: 'demo@example.test',
      },
    ],
    agents: [
      {
        id: 'a1',
        name: 'Helper',
        description: 'General assistant',
        avatar: '',
        systemPrompt: 'You help.',
        createdAt: iso(T0),
        updatedAt: iso(T0),
        isCurrent: true,
      },
    ],
    sessions: [
      {
        id: 's1',
        agentId: 'a1',
        title: 'First chat',
        selectModelId: null,
        useSystemMode: true,
        memoryEnabled: false,
        chatMode: 'work',
        permissionMode: 'request_approval',
        appNotifyEnabled: true,
        modelPrefs: {},
        memory: '',
        messageQueueAutoExecute: false,
        messageQueue: [],
        lastMessageSummary: 'Hi',
        parentSessionId: null,
        branchFromSessionId: null,
        branchMessageId: null,
        createdAt: iso(T0),
        updatedAt: iso(T0 + 60_000),
        unreadCount: 0,
        totalChargedCredits: 0,
        totalPromptTokens: 0,
        totalCompletionTokens: 0,
        totalTotalTokens: 0,
        isGenerating: false,
        currentMessageId: null,
      },
    ],
    messages: [
      {
        id: 'm1',
        sessionId: 's1',
        role: 'user',
        content: 'Hi',
        attachments: [],
        createdAt: iso(T0),
        toolCalls: [],
        status: 'completed',
        modelName: null,
        usage: null,
        feedback: null,
        midTurn: false,
      },
      {
        id: 'm2',
        sessionId: 's1',
        role: 'assistant',
        content: 'Hello!',
        attachments: [],
        createdAt: iso(T0 + 1000),
        toolCalls: [],
        status: 'completed',
        modelName: 'free-model',
        usage: {
          promptTokens: 10,
          completionTokens: 3,
          totalTokens: 13,
          durationMs: 400,
          chargedCredits: 0,
        },
        feedback: null,
        midTurn: false,
      },
    ],
    models: [
      {
        id: 'um1',
        modelName: 'My model',
        provider: 'openai',
        modelId: 'gpt-x',
        baseUrl: '',
        maxTokens: 4096,
        score: 0,
        isPrimary: true,
        isActive: true,
      },
    ],
    systemModels: [
      {
        id: 'sm1',
        modelName: 'free-model',
        provider: 'quorvel',
        isForFree: true,
        inputPriceDisplay: '0.00',
        outputPriceDisplay: '0.00',
        cacheReadPriceDisplay: '0.00',
        enableOffpeak: false,
        maxTokens: 8192,
      },
    ],
    skills: [
      {
        id: 'sk1',
        name: 'Search',
        description: 'Web search',
        content: '',
        icon: '',
        version: '1.0.0',
        latestVersion: '1.0.0',
        isActive: 1,
        apiKeyRequired: 0,
        source: 'hub',
        templateId: 'h1',
        installCount: 12,
        rating: 4.5,
        ratingCount: 8,
      },
    ],
    skillHubs: [
      {
        id: 'h1',
        name: 'Search',
        description: 'Web search',
        content: 'Search the web and summarise what you find.',
        icon: '',
        version: '1.0.0',
        author: 'Quorvel',
        builtinApikey: '',
        apikeyGetUrl: '',
        apiKeyRequired: 0,
        rating: 4.5,
        ratingCount: 8,
        installCount: 12,
      },
    ],
    /** Hub ids the user has used (`GET /skill-hubs/{id}/used`). */
    skillHubUsed: ['h1'],
    /** The user's own rating by hub id (`user-rating`; `rate` writes it). */
    skillHubUserRatings: { h1: 4 },
    /** Answers for the next `POST /skills/parse` calls, each used once; empty → a real parse. */
    skillParseAnswers: [],
    tasks: [
      {
        id: 't1',
        title: 'Daily report',
        description: '',
        status: 'pending',
        requirementId: null,
        taskType: 'once',
      },
    ],
    requirements: [
      {
        id: 'r1',
        agentId: 'a1',
        type: 'requirement',
        title: 'Login page',
        description: '',
        status: 'open',
        priority: 'medium',
        attachments: [],
        children: [],
        tasks: ['t1'],
      },
    ],
    notes: [
      {
        id: 'n 1',
        content: 'Remember',
        attachments: [],
        x: 10,
        y: 20,
        width: 200,
        height: 120,
        color: 'yellow',
        zIndex: 1,
      },
    ],
    settings: { chatFontScale: 100, systemFontScale: 100, language: 'en-US', userName: 'Demo' },
    localSettings: {
      voiceIdentifier: '',
      themePreference: 'light',
      teamMode: 'false',
      runningViewShortcut: '',
      agentSwitchShortcut: '',
      sessionSwitchShortcut: '',
    },
    quota: { ...quotaSeeds.user },
    /** Usage and top-up records, newest first, answered page by page. */
    consumeLogs: [
      {
        id: 'c1',
        modelName: 'free-model',
        createdAt: '2025-01-15T08:30:00Z',
        stream: true,
        usageSource: 'upstream',
        tokens: { input: 1200, output: 300, cacheRead: 0, cacheWrite: 0 },
        chargedCreditsDisplay: '0.15',
        balanceAfterCreditsDisplay: '123.45',
      },
    ],
    rechargeLogs: [
      {
        id: 'r1',
        productName: '100 credits',
        createdAt: '2025-01-10T10:00:00Z',
        channel: 'wechat',
        status: 'paid',
        grantedCreditsDisplay: '100.00',
        amountDisplay: '¥10.00',
      },
    ],
    relayStatus: {
      paired: false,
      enabled: false,
      connected: false,
      failureCount: 0,
      gatewayId: '',
      lastError: '',
    },
    relayGateways: [
      { id: 'g1', name: 'Office PC', online: true, platform: 'win32', version: '1.4.0' },
    ],
    systemInfo: { isWindows: false, hostname: 'fake-host' },
    version: { desktop: '1.2.1', gateway: '2.0.0', latestGateway: '2.0.0' },
  };
}

export function createState(seed = {}) {
  const data = { ...defaultData(), ...seed };
  return {
    data,
    /** access token → { userId, exp (s), revoked } */
    tokens: new Map(),
    /** refresh token → { userId, revoked } */
    refreshTokens: new Map(),
    /** WS tickets issued by the relay: ticket → { gatewayId, userId } */
    tickets: new Map(),
    adopted: [],
    accessTtlSec: seed.accessTtlSec ?? 7 * 24 * 3600,
    rotateRefresh: true,
    faults: [],
    /** Scripted answers of "/chat/completion", first in first out. */
    completionAnswers: [],
    log: [],
    seq: 0,
    pongEnabled: true,
    refuseUpgrades: 0,
    wsReceived: [],
    wsCloses: [],
    streamScript: null,
    sessionState: {},
    /** Messages sent to every socket as it opens. */
    greeting: [],
    /** How "rd:session-request" is answered without a test peer: null (not at all), or
     * {mode: "accept" | "reject", message?, reason?}. */
    rdAuto: null,
    /** The chip services' answers: reverse, ip, weather ({status, body}; weather by city or '*'). */
    services: {},
    nextId: 100,
    /** Requests being answered and the most at once, by "METHOD path". */
    inFlight: {},
    maxInFlight: {},
    /** `{bytes, path?}`: larger request bodies (to that path, or any) are answered 413. */
    bodyLimit: null,
  };
}
