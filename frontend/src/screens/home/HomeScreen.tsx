// The signed-in landing page: a greeting, today's task figures, a word from the current
// assistant, up to six skills from the hub and the latest task; the first time, it asks the
// user's name and chat style. The three sources load together (on mount and on every language
// change) and each is used on its own; only the newest load of a source may change the screen.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { useApp } from '../../app-context/appContext';
import { useAuth } from '../../app-context/AuthProvider';
import { agentManager, DEFAULT_AGENT_AVATAR } from '../../chat';
import { useDataChanged } from '../../gateway';
import { createLogger } from '../../logging';
import { FirstRunDialog } from './FirstRunDialog';
import {
  cutText,
  displayName,
  greetingKey,
  isCompleted,
  latestTask,
  ratingStars,
  skillFooter,
  skillInitial,
  todayFigures,
  type HomeTask,
  type HubSkill,
} from './homeData';
import { loadSkills, loadSummary, loadTasks, type SessionSummary } from './homeSources';
import * as S from './homeStyles';

const log = createLogger('Home');

const TASK_TEXT_MAX = 50;
const NO_SUMMARY: SessionSummary = { agentName: null, agentAvatar: null, text: '' };

type Source = 'tasks' | 'skills' | 'summary';

export function HomeScreen() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const { user } = useAuth();
  const { settings, settingsLoaded, updateSettings } = useApp();

  const [tasks, setTasks] = useState<HomeTask[]>([]);
  const [skills, setSkills] = useState<HubSkill[]>([]);
  const [summary, setSummary] = useState<SessionSummary>(NO_SUMMARY);
  const [loading, setLoading] = useState(true);
  const [homeLoaded, setHomeLoaded] = useState(false);
  const [asking, setAsking] = useState(false);
  const asked = useRef(false);
  const [now, setNow] = useState(() => new Date());

  // A number per source: an answer counts only while no newer request of its source started,
  // and none counts after the page left.
  const latest = useRef<Record<Source, number>>({ tasks: 0, skills: 0, summary: 0 });
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const tRef = useRef(t);
  tRef.current = t;

  /** Runs one source; answers whether its result (or failure) was still the newest. */
  const run = useCallback(
    async <T,>(
      source: Source,
      load: () => Promise<T>,
      apply: (value: T) => void,
      failure: string,
    ) => {
      const ticket = ++latest.current[source];
      const current = () => mounted.current && latest.current[source] === ticket;
      try {
        const value = await load();
        if (current()) apply(value);
      } catch (error) {
        log.warn(failure, error);
        if (!current()) return;
        // A failed source counts as empty.
        if (source === 'tasks') setTasks([]);
        else if (source === 'skills') setSkills([]);
        else setSummary(NO_SUMMARY);
      }
    },
    [],
  );

  const loadTaskList = useCallback(
    (failure: string) => run('tasks', loadTasks, setTasks, failure),
    [run],
  );
  const loadSummaryText = useCallback(
    (failure: string) =>
      run('summary', () => loadSummary(agentManager, tRef.current), setSummary, failure),
    [run],
  );

  const language = i18n.language;
  useEffect(() => {
    let overtaken = false;
    setLoading(true);
    setNow(new Date());
    Promise.all([
      loadTaskList('加载首页任务数据失败:'),
      run('skills', loadSkills, setSkills, '加载首页技能推荐失败:'),
      loadSummaryText('加载首页会话摘要失败:'),
    ])
      .catch((error) => log.error('加载首页数据失败:', error))
      .finally(() => {
        if (overtaken || !mounted.current) return;
        setLoading(false);
        setHomeLoaded(true);
      });
    return () => {
      overtaken = true;
    };
  }, [language, run, loadTaskList, loadSummaryText]);

  useDataChanged('task', () => void loadTaskList('刷新首页任务数据失败:'));
  useDataChanged(['session', 'message'], () => void loadSummaryText('刷新首页会话摘要失败:'));

  // The greeting follows the clock while the page stays open.
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 60_000);
    return () => clearInterval(timer);
  }, []);

  // The first-run question: only for a record known to hold no name, asked once per visit.
  useEffect(() => {
    if (asked.current || !homeLoaded || !settingsLoaded || settings.userName) return;
    asked.current = true;
    setAsking(true);
  }, [homeLoaded, settingsLoaded, settings.userName]);

  const figures = todayFigures(tasks, now);
  const latestOne = latestTask(tasks);
  const name = displayName(settings, user) ?? t('home.defaultName');

  let message: string;
  if (loading) message = t('home.loadingOverview');
  else if (figures.active > 0) message = t('home.pendingTasks', { count: figures.active });
  else if (figures.completed > 0) message = t('home.completedTasks', { count: figures.completed });
  else message = summary.text || t('home.noTasks');

  const latestDone = latestOne !== null && isCompleted(latestOne);
  const taskText = latestOne?.description
    ? cutText(latestOne.description, TASK_TEXT_MAX)
    : t('home.noTaskText');

  return (
    <S.Page data-screen="home">
      <S.Column>
        <S.Greeting>
          <S.Hello data-testid="home-greeting">
            {t(`home.greeting.${greetingKey(now.getHours())}`)}
          </S.Hello>
          <S.Name data-testid="home-name">{name}</S.Name>
          <S.TodayLine data-testid="home-today">
            {t('home.todayLine', { completed: figures.completed, total: figures.total })}
          </S.TodayLine>
        </S.Greeting>

        <S.Card data-testid="home-progress">
          <S.CardHead>
            <S.CardTitle>{t('home.todayTasks')}</S.CardTitle>
            <S.Percent data-testid="home-percent">{figures.percent}%</S.Percent>
          </S.CardHead>
          <S.Bar
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={figures.percent}
            aria-label={t('home.todayTasks')}
          >
            <S.BarFill style={{ width: `${figures.percent}%` }} />
          </S.Bar>
        </S.Card>

        <S.Card data-testid="home-assistant">
          <S.Assistant>
            <S.Avatar
              src={summary.agentAvatar || DEFAULT_AGENT_AVATAR}
              alt=""
              onError={(event) => {
                const img = event.currentTarget;
                if (!img.src.endsWith(DEFAULT_AGENT_AVATAR)) img.src = DEFAULT_AGENT_AVATAR;
              }}
            />
            <div>
              <S.AgentName data-testid="home-agent-name">
                {summary.agentName || t('home.assistant')}
              </S.AgentName>
              <S.Message data-testid="home-message" aria-live="polite">
                {message}
              </S.Message>
            </div>
          </S.Assistant>
        </S.Card>

        {skills.length > 0 ? (
          <section aria-label={t('home.newSkills')} data-testid="home-skills">
            <S.SectionHead>
              <S.SectionTitle>{t('home.newSkills')}</S.SectionTitle>
              <S.LinkButton type="button" onClick={() => navigate('/skill-hub')}>
                {t('home.viewMore')}
              </S.LinkButton>
            </S.SectionHead>
            <S.SkillGrid>
              {skills.map((skill) => (
                <SkillCard
                  key={skill.id}
                  skill={skill}
                  onOpen={() => navigate(`/skill-hub?id=${encodeURIComponent(skill.id)}`)}
                />
              ))}
            </S.SkillGrid>
          </section>
        ) : (
          !loading && (
            <section aria-label={t('home.newSkills')} data-testid="home-skills-empty">
              <S.SectionHead>
                <S.SectionTitle>{t('home.newSkills')}</S.SectionTitle>
                <S.LinkButton type="button" onClick={() => navigate('/skill-hub')}>
                  {t('home.explore')}
                </S.LinkButton>
              </S.SectionHead>
              <S.EmptySkills>
                <span>{t('home.noSkills')}</span>
                <S.ExploreButton type="button" onClick={() => navigate('/skill-hub')}>
                  {t('home.explore')}
                </S.ExploreButton>
              </S.EmptySkills>
            </section>
          )
        )}

        <S.Card data-testid="home-latest-task">
          <S.Latest>
            <S.Mark $done={latestDone} aria-hidden="true">
              {latestDone ? '✓' : '!'}
            </S.Mark>
            <div>
              <S.CardTitle>
                {t(latestDone ? 'home.taskCompleted' : 'home.taskReminder')}
              </S.CardTitle>
              <S.TaskText data-testid="home-latest-text">{taskText}</S.TaskText>
            </div>
          </S.Latest>
        </S.Card>
      </S.Column>

      {asking && (
        <FirstRunDialog
          initialStyle={settings.chatStyleId}
          onSave={(userName, chatStyleId) => updateSettings({ userName, chatStyleId })}
          onSaved={() => setAsking(false)}
        />
      )}
    </S.Page>
  );
}

function SkillCard({ skill, onOpen }: { skill: HubSkill; onOpen: () => void }) {
  const { t } = useTranslation();
  const [broken, setBroken] = useState(false);
  const stars = ratingStars(skill.rating);
  const footer = skillFooter(skill);
  return (
    <S.SkillCard type="button" onClick={onOpen} data-skill={skill.id}>
      <S.SkillTop>
        {skill.icon && !broken ? (
          <S.SkillIcon src={skill.icon} alt="" onError={() => setBroken(true)} />
        ) : (
          <S.SkillLetter aria-hidden="true">{skillInitial(skill)}</S.SkillLetter>
        )}
        <S.SkillName>{skill.name ?? ''}</S.SkillName>
      </S.SkillTop>
      {skill.description ? <S.SkillDescription>{skill.description}</S.SkillDescription> : null}
      <S.SkillMeta>
        {stars !== null && (
          <S.Rating data-testid="skill-rating">
            <S.Stars aria-hidden="true">{stars}</S.Stars>
            {Number(skill.rating).toFixed(1)}
          </S.Rating>
        )}
        <S.Footer data-testid="skill-footer">
          {'count' in footer
            ? t('home.installs', { count: footer.count })
            : 'text' in footer
              ? footer.text
              : t('home.skill')}
        </S.Footer>
      </S.SkillMeta>
    </S.SkillCard>
  );
}

export default HomeScreen;
