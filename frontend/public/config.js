// Runtime configuration: a deployment may replace this file without rebuilding the front end.
// Empty values mean "use the built-in default".
window.__QUORVEL_CONFIG__ = {
  HUB_URL: '',
  GATEWAY_URL: '',
  RELAY_URL: '',
};
