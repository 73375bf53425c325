import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import reactRefresh from 'eslint-plugin-react-refresh';
import tseslint from 'typescript-eslint';
import importPlugin from 'eslint-plugin-import';
import { fileURLToPath } from 'node:url';
import { layerRuleZones } from './eslint.layers.js';

const here = fileURLToPath(new URL('.', import.meta.url));

// Files that still break the layer rule, each to be moved until the list is empty.
const LAYER_RULE_WAIVED = [
  'src/screens/billing/PurchaseDialog.tsx',
  'src/screens/chat/ChatPage.tsx',
  'src/screens/chat/models.ts',
  'src/screens/chat/runningView/RunningCard.tsx',
  'src/screens/chat/useChatModels.ts',
  'src/screens/gateway/InstallPanels.tsx',
  'src/screens/login/LoginPage.tsx',
  'src/screens/login/gatewayFlow.ts',
  'src/screens/login/useLocalGatewayFlow.ts',
  'src/screens/login/useSignIn.ts',
  'src/screens/models/DeleteModelDialog.tsx',
  'src/screens/models/ModelDialog.tsx',
  'src/screens/settings/SettingsPage.tsx',
];

export default tseslint.config(
  { ignores: ['dist', 'node_modules', 'public/config.js'] },
  {
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    files: ['**/*.{ts,tsx}'],
    languageOptions: { ecmaVersion: 2022, globals: globals.browser },
    plugins: { 'react-hooks': reactHooks, 'react-refresh': reactRefresh },
    rules: {
      ...reactHooks.configs.recommended.rules,
      'react-refresh/only-export-components': ['warn', { allowConstantExport: true }],
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { import: importPlugin },
    settings: importPlugin.flatConfigs.typescript.settings,
    rules: {
      'import/no-restricted-paths': ['error', { basePath: here, zones: layerRuleZones(here) }],
      // Packages are never part of a circle of ours; reading them would take minutes.
      'import/no-cycle': ['error', { ignoreExternal: true }],
    },
  },
  ...(LAYER_RULE_WAIVED.length
    ? [{ files: LAYER_RULE_WAIVED, rules: { 'import/no-restricted-paths': 'off' } }]
    : []),
  {
    files: ['**/*.{js,mjs}'],
    extends: [js.configs.recommended],
    languageOptions: { ecmaVersion: 2022, globals: { ...globals.node, ...globals.browser } },
  },
);
