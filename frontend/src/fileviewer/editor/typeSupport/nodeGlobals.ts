// Node's globals for files that run under Node, so that scripts without @types/node still know
// `process`, `require` and their kin.
export const NODE_GLOBALS_URI = 'file:///node-globals.d.ts';

export const NODE_GLOBALS = `declare namespace NodeJS {
  type ProcessEnv = { [key: string]: string | undefined };
  interface Process {
    argv: string[];
    env: ProcessEnv;
    platform: string;
    cwd(): string;
    execPath: string;
  }
}
interface NodeWritableStream {
  write(chunk: string | Uint8Array, callback?: (error?: Error | null) => void): boolean;
}
declare var process: {
  argv: string[];
  env: NodeJS.ProcessEnv;
  platform: string;
  arch: string;
  version: string;
  versions: { [name: string]: string | undefined };
  pid: number;
  cwd(): string;
  exit(code?: number): never;
  chdir(directory: string): void;
  nextTick(callback: (...args: any[]) => void, ...args: any[]): void;
  on(event: string, listener: (...args: any[]) => void): any;
  once(event: string, listener: (...args: any[]) => void): any;
  off(event: string, listener: (...args: any[]) => void): any;
  stdout: NodeWritableStream;
  stderr: NodeWritableStream;
  stdin: any;
  exitCode: number | undefined;
  execPath: string;
};
declare var __dirname: string;
declare var __filename: string;
declare var global: typeof globalThis;
declare var Buffer: any;
declare function require(id: string): any;
declare var module: { exports: any; filename: string; id: string; paths: string[] };
declare var exports: any;
`;
