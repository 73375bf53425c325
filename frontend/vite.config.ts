/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The desktop program loads the built files from its own scheme (dist is embedded at build
// time) or, in development builds, from this server on port 1420.
export default defineConfig({
  plugins: [react()],
  clearScreen: false,
  server: { port: 1420, strictPort: true, host: 'localhost' },
  build: { target: 'es2022', outDir: 'dist', emptyOutDir: true },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.ts', 'tests/**/*.test.tsx'],
    // The fake gateway on a loopback port; only the gateway tests talk to it.
    globalSetup: ['tests/gateway/globalSetup.ts'],
  },
});
