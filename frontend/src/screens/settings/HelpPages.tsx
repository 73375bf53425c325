// The help pages under /settings: the questions, the demo videos and the about page.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { ChevronDown, ChevronUp, ExternalLink, Play, X } from 'lucide-react';
import { APP_VERSION } from '../../app-context/update/updateService';
import { aboutLinks, VIDEO_CATEGORIES, videos, type Video } from './links';
import { Card } from './styles';
import { SubPage } from './SubPage';

const FAQ_COUNT = 5;

export function FaqPage() {
  const { t } = useTranslation();
  const [open, setOpen] = useState<number | null>(0);
  return (
    <SubPage name="faq" title={t('settings.faq')}>
      <Card>
        {Array.from({ length: FAQ_COUNT }, (_, i) => (
          <Question key={i}>
            <button
              type="button"
              aria-expanded={open === i}
              onClick={() => setOpen((now) => (now === i ? null : i))}
            >
              <span>{t(`faq.items.${i}.question`)}</span>
              {open === i ? <ChevronUp size={16} /> : <ChevronDown size={16} />}
            </button>
            {open === i ? <p>{t(`faq.items.${i}.answer`)}</p> : null}
          </Question>
        ))}
      </Card>
    </SubPage>
  );
}

export function VideoTutorialPage() {
  const { t } = useTranslation();
  const [category, setCategory] = useState<string>('all');
  const [playing, setPlaying] = useState<Video | null>(null);
  const list = videos().filter((v) => category === 'all' || v.category === category);
  const colour = (key: string) => VIDEO_CATEGORIES.find((c) => c.key === key)?.color ?? '#64748b';
  return (
    <SubPage name="video-tutorial" title={t('settings.videoDemo')}>
      <Intro>
        <Play size={22} />
        <div>
          <strong>{t('videoTutorial.quickStart')}</strong>
          <p>{t('videoTutorial.quickStartDesc')}</p>
        </div>
      </Intro>
      <Tabs role="tablist">
        {VIDEO_CATEGORIES.map((c) => (
          <button
            key={c.key}
            type="button"
            role="tab"
            aria-selected={category === c.key}
            className={category === c.key ? 'on' : ''}
            onClick={() => setCategory(c.key)}
          >
            {t(`videoTutorial.categories.${c.key}`)}
          </button>
        ))}
      </Tabs>
      {list.length === 0 ? <Empty>{t('videoTutorial.empty')}</Empty> : null}
      <Grid>
        {list.map((v) => (
          <VideoCard key={v.id} type="button" data-video={v.id} onClick={() => setPlaying(v)}>
            <Cover style={{ background: `${colour(v.category)}22`, color: colour(v.category) }}>
              <span className="play">
                <Play size={22} fill="currentColor" />
              </span>
              {v.duration ? <span className="duration">{v.duration}</span> : null}
            </Cover>
            <span className="tag" style={{ color: colour(v.category) }}>
              {t(`videoTutorial.categories.${v.category}`)}
            </span>
            <strong>{t(v.titleKey)}</strong>
            <span className="desc">{t(v.descriptionKey)}</span>
          </VideoCard>
        ))}
      </Grid>
      <Footer>{t('videoTutorial.footer')}</Footer>
      {playing ? (
        <Overlay onClick={(e) => e.target === e.currentTarget && setPlaying(null)}>
          <Player role="dialog" aria-modal="true" aria-label={t(playing.titleKey)}>
            <div className="top">
              <h2>{t(playing.titleKey)}</h2>
              <button
                type="button"
                aria-label={t('videoTutorial.close')}
                onClick={() => setPlaying(null)}
              >
                <X size={18} />
              </button>
            </div>
            <video src={playing.url} controls autoPlay />
          </Player>
        </Overlay>
      ) : null}
    </SubPage>
  );
}

export function AboutPage() {
  const { t } = useTranslation();
  return (
    <SubPage name="about" title={t('settings.about')}>
      <About>
        <img src="/app-icons/icon.png" alt="" width={88} height={88} />
        <h2>Velmaro</h2>
        <p className="version">
          {t('settings.version')} {APP_VERSION}
        </p>
        <p>{t('settings.aboutPage.description')}</p>
        <nav>
          {aboutLinks().map((link) => (
            <a key={link.key} href={link.url} target="_blank" rel="noopener noreferrer">
              {t(`settings.aboutPage.${link.key}`)}
              <ExternalLink size={13} />
            </a>
          ))}
        </nav>
      </About>
    </SubPage>
  );
}

const Question = styled.div`
  & + & {
    border-top: 1px solid ${({ theme }) => theme.border};
  }
  button {
    width: 100%;
    display: flex;
    align-items: center;
    justify-content: space-between;
    gap: 12px;
    padding: 14px 16px;
    border: none;
    background: transparent;
    color: ${({ theme }) => theme.text};
    font-size: 14px;
    font-weight: 500;
    text-align: left;
    cursor: pointer;
  }
  button:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
  p {
    padding: 0 16px 14px;
    font-size: 13px;
    line-height: 1.65;
    color: ${({ theme }) => theme.textSecondary};
  }
`;

const Intro = styled.div`
  display: flex;
  gap: 14px;
  align-items: center;
  padding: 18px 20px;
  border-radius: 12px;
  color: ${({ theme }) => theme.onPrimary};
  background: ${({ theme }) => theme.primaryGradient};
  p {
    font-size: 13px;
    opacity: 0.9;
    margin-top: 2px;
  }
`;

const Tabs = styled.div`
  display: flex;
  gap: 8px;
  button {
    height: 30px;
    padding: 0 14px;
    border-radius: 15px;
    font-size: 13px;
    cursor: pointer;
    border: 1px solid ${({ theme }) => theme.border};
    background: ${({ theme }) => theme.surface};
    color: ${({ theme }) => theme.text};
  }
  button.on {
    border-color: ${({ theme }) => theme.primary};
    background: ${({ theme }) => theme.primary};
    color: ${({ theme }) => theme.onPrimary};
  }
`;

const Grid = styled.div`
  display: grid;
  grid-template-columns: repeat(auto-fill, minmax(200px, 1fr));
  gap: 14px;
`;

const VideoCard = styled.button`
  display: flex;
  flex-direction: column;
  align-items: flex-start;
  gap: 6px;
  padding: 10px 10px 14px;
  border-radius: 12px;
  text-align: left;
  cursor: pointer;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  &:hover {
    border-color: ${({ theme }) => theme.primary};
  }
  .tag {
    font-size: 12px;
    font-weight: 600;
  }
  strong {
    font-size: 14px;
  }
  .desc {
    font-size: 12px;
    line-height: 1.5;
    color: ${({ theme }) => theme.textSecondary};
  }
`;

const Cover = styled.span`
  position: relative;
  width: 100%;
  aspect-ratio: 16 / 9;
  border-radius: 8px;
  display: flex;
  align-items: center;
  justify-content: center;
  .play {
    width: 44px;
    height: 44px;
    border-radius: 50%;
    display: flex;
    align-items: center;
    justify-content: center;
    background: rgba(255, 255, 255, 0.85);
  }
  .duration {
    position: absolute;
    right: 8px;
    bottom: 6px;
    font-size: 11px;
    padding: 1px 6px;
    border-radius: 4px;
    color: #fff;
    background: rgba(0, 0, 0, 0.55);
  }
`;

const Empty = styled.p`
  text-align: center;
  padding: 24px;
  font-size: 13px;
  color: ${({ theme }) => theme.textSecondary};
`;

const Footer = styled.p`
  text-align: center;
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
`;

const Overlay = styled.div`
  position: fixed;
  inset: 0;
  z-index: 900;
  display: flex;
  align-items: center;
  justify-content: center;
  padding: 24px;
  background: rgba(0, 0, 0, 0.6);
`;

const Player = styled.div`
  width: min(880px, 100%);
  border-radius: 12px;
  overflow: hidden;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  .top {
    display: flex;
    align-items: center;
    justify-content: space-between;
    padding: 12px 16px;
  }
  h2 {
    font-size: 16px;
    font-weight: 600;
  }
  .top button {
    display: flex;
    border: none;
    background: transparent;
    color: ${({ theme }) => theme.textSecondary};
    cursor: pointer;
  }
  video {
    display: block;
    width: 100%;
    aspect-ratio: 16 / 9;
    background: #000;
  }
`;

const About = styled.div`
  display: flex;
  flex-direction: column;
  align-items: center;
  gap: 8px;
  padding: 36px 24px;
  border-radius: 12px;
  text-align: center;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  img {
    border-radius: 20px;
  }
  h2 {
    font-size: 22px;
    font-weight: 700;
  }
  .version {
    color: ${({ theme }) => theme.textSecondary};
    font-size: 13px;
  }
  p {
    font-size: 14px;
  }
  nav {
    display: flex;
    gap: 18px;
    margin-top: 12px;
  }
  a {
    display: inline-flex;
    align-items: center;
    gap: 4px;
    font-size: 13px;
    color: ${({ theme }) => theme.primary};
  }
`;
