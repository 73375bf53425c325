// Module loggers: styled lines on the page console, which the console mirror then forwards to
// the desktop log with the module name it finds in the prefix.

export type LogLevel = 'debug' | 'info' | 'warn' | 'error';

const ORDER: Record<LogLevel, number> = { debug: 0, info: 1, warn: 2, error: 3 };

const ESC = '\u001b[';
const RESET = `${ESC}0m`;
const COLOUR: Record<LogLevel, string> = {
  debug: `${ESC}2m`,
  info: `${ESC}36m`,
  warn: `${ESC}33m`,
  error: `${ESC}31m`,
};
const LABEL: Record<LogLevel, string> = {
  debug: `${ESC}2m DBG ${RESET}`,
  info: `${ESC}36m INF ${RESET}`,
  warn: `${ESC}1m${ESC}33m WRN ${RESET}`,
  error: `${ESC}1m${ESC}31m ERR ${RESET}`,
};

export const MODULE_WIDTH = 20;

/** Centres a module name in 20 columns of "-"; an odd remainder puts the extra dash at the end. */
export function padModuleName(name: string): string {
  const missing = MODULE_WIDTH - name.length;
  if (missing <= 0) return name;
  const left = Math.floor(missing / 2);
  return '-'.repeat(left) + name + '-'.repeat(missing - left);
}

declare const __VELMARO_LOG_LEVEL__: string | undefined;

function configuredThreshold(): string | undefined {
  if (typeof __VELMARO_LOG_LEVEL__ === 'string') return __VELMARO_LOG_LEVEL__;
  const env = (globalThis as { process?: { env?: Record<string, string | undefined> } }).process
    ?.env;
  return env?.LOG_LEVEL;
}

/** The lowest level that is printed; anything unknown means everything. */
export function parseThreshold(name: string | undefined): LogLevel {
  const n = (name ?? 'debug').toLowerCase();
  return n in ORDER ? (n as LogLevel) : 'debug';
}

// Fixed once when the page loads.
const THRESHOLD = parseThreshold(configuredThreshold());

function timestamp(): string {
  return new Date().toISOString().replace('T', ' ').slice(0, 23);
}

/** The JSON text of a value as the logger shows it, or null when it cannot be shown that way. */
function jsonText(value: unknown): string | null {
  if (value === null) return 'null';
  if (value === undefined) return 'undefined';
  if (value instanceof Error) {
    return JSON.stringify({
      name: value.name || 'Error',
      message: value.message || '',
      stack: value.stack || '',
    });
  }
  let text: string | undefined;
  try {
    text = JSON.stringify(value);
  } catch {
    return null;
  }
  if (text === undefined) return String(value);
  if (text === '{}' || text === '[]') return null;
  return text;
}

export interface Logger {
  debug(...values: unknown[]): void;
  info(...values: unknown[]): void;
  warn(...values: unknown[]): void;
  error(...values: unknown[]): void;
}

export function createLogger(module: string, threshold: LogLevel = THRESHOLD): Logger {
  const padded = padModuleName(module);
  const write = (level: LogLevel, values: unknown[]) => {
    if (ORDER[level] < ORDER[threshold]) return;
    const prefix = `${ESC}2m${timestamp()}${RESET} ${LABEL[level]} ${ESC}37m[${padded}]${RESET}`;
    const texts: string[] = [];
    let raw = false;
    for (const v of values) {
      const t = jsonText(v);
      if (t === null) {
        raw = true;
        break;
      }
      texts.push(t);
    }
    const method = console[level];
    if (raw) method(prefix, values);
    else method(prefix, `${COLOUR[level]}${texts.join(' ')}${RESET}`);
  };
  return {
    debug: (...v) => write('debug', v),
    info: (...v) => write('info', v),
    warn: (...v) => write('warn', v),
    error: (...v) => write('error', v),
  };
}
