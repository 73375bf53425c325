// The editor language of a file, from its name.
const WHOLE: Record<string, string> = {
  dockerfile: 'dockerfile',
  containerfile: 'dockerfile',
  makefile: 'plaintext',
  gnumakefile: 'plaintext',
  'cmakelists.txt': 'plaintext',
  '.gitignore': 'plaintext',
  '.gitattributes': 'plaintext',
  '.gitmodules': 'plaintext',
  '.dockerignore': 'plaintext',
  '.npmignore': 'plaintext',
  '.env': 'ini',
  '.editorconfig': 'ini',
  '.eslintrc': 'json',
  '.prettierrc': 'json',
  '.babelrc': 'json',
  '.stylelintrc': 'json',
  'tsconfig.json': 'json',
};

const PREFIXES: ReadonlyArray<readonly [string, string]> = [
  ['dockerfile.', 'dockerfile'],
  ['containerfile.', 'dockerfile'],
  ['.env.', 'ini'],
  ['.eslintrc.', 'json'],
  ['.prettierrc.', 'json'],
  ['.stylelintrc.', 'json'],
  ['.babelrc.', 'json'],
];

const TABLE: Record<string, string> = {
  typescript: 'ts tsx mts cts',
  javascript: 'js jsx mjs cjs',
  json: 'json jsonc json5 webmanifest ipynb har map',
  markdown: 'md markdown',
  mdx: 'mdx',
  restructuredtext: 'rst restructuredtext',
  css: 'css',
  scss: 'scss',
  less: 'less',
  html: 'html htm xhtml vue svelte astro',
  razor: 'cshtml razor',
  handlebars: 'hbs handlebars',
  pug: 'pug jade',
  twig: 'twig',
  liquid: 'liquid',
  freemarker2: 'ftl',
  xml: 'xml svg xaml csproj fsproj vbproj props targets config plist resx xsd xsl xslt rss atom wsdl pom',
  yaml: 'yml yaml',
  ini: 'toml ini conf properties cfg editorconfig env',
  python: 'py pyw pyi pyx',
  rust: 'rs',
  go: 'go',
  java: 'java',
  kotlin: 'kt kts gradle',
  scala: 'scala sc sbt',
  c: 'c h',
  cpp: 'cpp cc cxx hpp hh hxx ino ipp',
  csharp: 'cs',
  fsharp: 'fs fsi fsx',
  vb: 'vb',
  php: 'php phtml',
  ruby: 'rb rake gemspec',
  swift: 'swift',
  'objective-c': 'm mm',
  pascal: 'pas dpr',
  lua: 'lua',
  r: 'r',
  dart: 'dart',
  julia: 'jl',
  perl: 'pl pm',
  elixir: 'ex exs',
  clojure: 'clj cljs cljc edn',
  coffeescript: 'coffee',
  scheme: 'scm ss',
  tcl: 'tcl',
  shell: 'sh bash zsh ksh',
  powershell: 'ps1 psm1 psd1',
  bat: 'bat cmd',
  azcli: 'azcli',
  sql: 'sql',
  mysql: 'mysql',
  pgsql: 'pgsql',
  redis: 'redis',
  redshift: 'redshift',
  sparql: 'sparql rq',
  cypher: 'cql cyp',
  dockerfile: 'dockerfile',
  hcl: 'tf tfvars hcl',
  bicep: 'bicep',
  proto: 'proto',
  graphql: 'graphql gql',
  sol: 'sol',
  wgsl: 'wgsl',
  qsharp: 'qs',
  systemverilog: 'sv svh',
  verilog: 'v',
  typespec: 'tsp',
  postiats: 'dats sats hats',
  abap: 'abap',
  powerquery: 'pq pqm',
  mips: 's',
  st: 'st',
  csp: 'csp',
  ecl: 'ecl',
  cameligo: 'mligo',
  pascaligo: 'ligo',
  flow9: 'flow9',
  lexon: 'lexon',
  pla: 'pla',
  sb: 'sb',
};

const BY_EXTENSION = new Map<string, string>();
for (const [language, list] of Object.entries(TABLE))
  for (const ext of list.split(' ')) BY_EXTENSION.set(ext, language);

/** The text after the last ".", or "" without a dot or with a final dot. */
export function extensionOf(name: string): string {
  const lower = name.toLowerCase();
  const i = lower.lastIndexOf('.');
  return i < 0 || i === lower.length - 1 ? '' : lower.slice(i + 1);
}

export function languageOf(fileName: string): string {
  const name = fileName.toLowerCase();
  if (Object.prototype.hasOwnProperty.call(WHOLE, name)) return WHOLE[name];
  for (const [prefix, language] of PREFIXES) if (name.startsWith(prefix)) return language;
  return BY_EXTENSION.get(extensionOf(name)) ?? 'plaintext';
}
