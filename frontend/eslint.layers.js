// The front end's layers, bottom up. A folder may import its own layer and the ones below it,
// never one above; a feature is reached from outside only through its index.ts; a screen never
// reaches into another screen. frontend/README.md explains the layers in words.
import fs from 'node:fs';

export const LAYERS = [
  ['platform', 'i18n', 'theme', 'config', 'boot'],
  ['logging'],
  ['ui'],
  ['gateway'],
  ['chat', 'fileviewer', 'game', 'pet'],
  ['app-context'],
  ['screens'],
  ['app'],
];
export const FEATURES = ['chat', 'fileviewer', 'game', 'pet'];

const dir = (name) => `./src/${name}`;
const ALL = LAYERS.flat();

function layerZones() {
  return LAYERS.slice(0, -1).map((layer, i) => ({
    target: layer.map(dir),
    from: [
      ...LAYERS.slice(i + 1)
        .flat()
        .map(dir),
      './src/main.tsx',
    ],
    message: `${layer.join(', ')} is below ${LAYERS.slice(i + 1)
      .map((l) => l.join(', '))
      .join(' / ')}: a lower layer never imports a higher one.`,
  }));
}

function featureZones() {
  return FEATURES.map((feature) => ({
    target: [...ALL.filter((name) => name !== feature).map(dir), './src/main.tsx'],
    from: dir(feature),
    except: ['./index.ts'],
    message: `Import ${feature} through src/${feature}/index.ts.`,
  }));
}

function screenZones(screensDir) {
  const screens = fs
    .readdirSync(screensDir, { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => entry.name);
  return screens.map((screen) => ({
    target: `./src/screens/${screen}`,
    from: './src/screens',
    except: [`./${screen}`],
    message: 'Screens do not import each other: move what two screens share to ui/ or a feature.',
  }));
}

/** The zones for import/no-restricted-paths, with paths relative to the front end's folder. */
export function layerRuleZones(frontendDir) {
  return [...layerZones(), ...featureZones(), ...screenZones(`${frontendDir}/src/screens`)];
}
