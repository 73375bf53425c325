// The title bar's weather: symbol and temperature, the details in the tooltip. Shown once a
// reading exists; a failure keeps the previous reading and never shows an error.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { readWeather, weatherServices, WEATHER_REFRESH_MS, type WeatherReading } from './weather';

export function WeatherChip() {
  const { t } = useTranslation();
  const [reading, setReading] = useState<WeatherReading | null>(null);

  useEffect(() => {
    let alive = true;
    const refresh = async () => {
      const next = await readWeather(weatherServices(), t('layout.weather.unknown'));
      if (alive && next) setReading(next);
    };
    void refresh();
    const timer = setInterval(() => void refresh(), WEATHER_REFRESH_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [t]);

  if (!reading) return null;
  return (
    <Chip title={t('layout.weather.detail', { ...reading })} data-testid="weather-chip">
      <span aria-hidden>{reading.symbol}</span>
      <span>{reading.temp}℃</span>
    </Chip>
  );
}

const Chip = styled.div`
  display: inline-flex;
  align-items: center;
  gap: 4px;
  height: 26px;
  padding: 0 10px;
  margin-right: 4px;
  border-radius: 13px;
  font-size: 12px;
  white-space: nowrap;
  color: ${(p) => p.theme.textSecondary};
  background: ${(p) => p.theme.surfaceSoft};
  cursor: default;
`;
