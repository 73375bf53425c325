// The weather chip's readings: the city (precise position → reverse geocoding, else the IP
// service, else Beijing), then the current conditions there. The three service addresses are
// build settings (empty by default: no chip) that /config.js may override.
import { cleanValue } from '../../config/runtimeConfig';
import { createLogger } from '../../logging';

const log = createLogger('Weather');

export const DEFAULT_CITY = 'Beijing';
export const GEOLOCATION_TIMEOUT_MS = 8000;
export const SERVICE_TIMEOUT_MS = 8000;
export const WEATHER_REFRESH_MS = 30 * 60 * 1000;

export interface WeatherServices {
  geocodeUrl: string;
  ipGeoUrl: string;
  weatherUrl: string;
}

export function weatherServices(): WeatherServices {
  const g = (typeof window !== 'undefined' && window.__QUORVEL_CONFIG__) || {};
  const pick = (key: string, builtIn: string | undefined) =>
    cleanValue(g[key]) || cleanValue(builtIn);
  return {
    geocodeUrl: pick('WEATHER_GEOCODE_URL', import.meta.env.VITE_WEATHER_GEOCODE_URL),
    ipGeoUrl: pick('WEATHER_IP_URL', import.meta.env.VITE_WEATHER_IP_URL),
    weatherUrl: pick('WEATHER_URL', import.meta.env.VITE_WEATHER_URL),
  };
}

export interface WeatherReading {
  symbol: string;
  temp: string;
  weatherDesc: string;
  feelsLike: string;
  humidity: string;
  windSpeed: string;
  areaName: string;
}

const SYMBOLS: ReadonlyArray<readonly [string, readonly number[]]> = [
  ['☀️', [113]],
  ['🌤️', [116]],
  ['☁️', [119, 122]],
  ['🌫️', [143, 248, 260]],
  ['🌦️', [176, 263, 293, 353]],
  ['🌨️', [179, 227, 317, 320, 323, 326, 350, 362, 365, 368, 374, 377]],
  ['🌧️', [182, 185, 266, 281, 284, 296, 299, 302, 305, 308, 311, 314, 356, 359]],
  ['⛈️', [200, 386, 389, 392]],
  ['❄️', [230, 329, 332, 335, 338, 371, 395]],
];

export function weatherSymbol(code: unknown): string {
  const n = Number(code);
  for (const [symbol, codes] of SYMBOLS) if (codes.includes(n)) return symbol;
  return '🌡️';
}

async function getJson(url: string, headers?: Record<string, string>): Promise<unknown> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), SERVICE_TIMEOUT_MS);
  try {
    const response = await fetch(url, { headers, signal: controller.signal });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return await response.json();
  } finally {
    clearTimeout(timer);
  }
}

function position(): Promise<GeolocationPosition | null> {
  return new Promise((resolve) => {
    if (typeof navigator === 'undefined' || !navigator.geolocation) return resolve(null);
    try {
      navigator.geolocation.getCurrentPosition(resolve, () => resolve(null), {
        timeout: GEOLOCATION_TIMEOUT_MS,
      });
    } catch {
      resolve(null);
    }
  });
}

type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec => (v && typeof v === 'object' ? (v as Rec) : {});
const first = (v: unknown): Rec => (Array.isArray(v) && v.length > 0 ? rec(v[0]) : {});
const text = (v: unknown): string =>
  typeof v === 'string' && v !== '' ? v : typeof v === 'number' ? String(v) : '';

async function cityFromPosition(services: WeatherServices): Promise<string> {
  if (!services.geocodeUrl) return '';
  const pos = await position();
  if (!pos) return '';
  try {
    const query = new URLSearchParams({
      lat: String(pos.coords.latitude),
      lon: String(pos.coords.longitude),
      format: 'json',
      'accept-language': 'zh',
    });
    const address = rec(rec(await getJson(`${services.geocodeUrl}/reverse?${query}`)).address);
    return text(address.city) || text(address.town) || text(address.county);
  } catch {
    return '';
  }
}

async function cityFromIp(services: WeatherServices): Promise<string> {
  if (!services.ipGeoUrl) return DEFAULT_CITY;
  const answer = rec(await getJson(`${services.ipGeoUrl}/json/?lang=zh-CN`));
  return text(answer.city) || DEFAULT_CITY;
}

export async function fetchWeather(
  services: WeatherServices,
  city: string,
  unknownText: string,
): Promise<WeatherReading> {
  const answer = rec(
    await getJson(`${services.weatherUrl}/${encodeURIComponent(city)}?format=j1`, {
      Accept: 'application/json',
    }),
  );
  const current = first(answer.current_condition);
  if (Object.keys(current).length === 0) throw new Error('no current_condition');
  const dash = (v: unknown) => text(v) || '--';
  const area = text(first(first(answer.nearest_area).areaName).value) || city;
  return {
    symbol: weatherSymbol(current.weatherCode),
    temp: dash(current.temp_C),
    weatherDesc:
      text(first(current.lang_zh).value) || text(first(current.weatherDesc).value) || unknownText,
    feelsLike: dash(current.FeelsLikeC),
    humidity: dash(current.humidity),
    windSpeed: dash(current.windspeedKmph),
    areaName: area,
  };
}

/** One reading, with the fallbacks; null when even the default city fails (chip unchanged). */
export async function readWeather(
  services: WeatherServices,
  unknownText: string,
): Promise<WeatherReading | null> {
  if (!services.weatherUrl) return null;
  try {
    const city = (await cityFromPosition(services)) || (await cityFromIp(services));
    return await fetchWeather(services, city, unknownText);
  } catch (error) {
    log.error('获取天气失败', error);
  }
  try {
    return await fetchWeather(services, DEFAULT_CITY, unknownText);
  } catch (error) {
    log.error('默认城市天气获取失败', error);
    return null;
  }
}
