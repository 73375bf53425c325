// What a section of the settings page reads and saves: the page hands down the application's
// settings and its save.
export interface SettingsAccess {
  settings: Readonly<Record<string, unknown>>;
  update(changes: Record<string, unknown>): unknown;
}
