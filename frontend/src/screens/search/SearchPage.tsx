// Finds the user's own messages in every session and opens the chat at the one picked. The
// layout keeps this page mounted, so the query and the results are still there on coming back.
// Typing restarts a 300 ms wait; each search takes a number and only the newest one may change
// the screen.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router-dom';
import { ArrowLeft, Search } from 'lucide-react';
import { createLogger } from '../../logging';
import { searchMessages, type SearchProgress, type SearchResult } from './searchMessages';
import { snippetOf } from './snippet';
import * as S from './searchStyles';

const log = createLogger('Search');

export const SEARCH_DEBOUNCE_MS = 300;

export function SearchPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<SearchResult[]>([]);
  const [searching, setSearching] = useState(false);
  const [progress, setProgress] = useState<SearchProgress>({ total: 0, done: 0 });
  const [searched, setSearched] = useState('');
  const searchNumber = useRef(0);
  const input = useRef<HTMLInputElement>(null);

  const shown = pathname === '/search';
  // Kept mounted while hidden: the box takes the focus whenever the page is shown.
  useEffect(() => {
    if (shown) input.current?.focus();
  }, [shown]);

  const run = useCallback(async (text: string) => {
    if (!text.trim()) {
      searchNumber.current += 1;
      setResults([]);
      setProgress({ total: 0, done: 0 });
      setSearching(false);
      setSearched('');
      return;
    }
    const number = ++searchNumber.current;
    const isLatest = () => searchNumber.current === number;
    setSearching(true);
    setProgress({ total: 0, done: 0 });
    let found: SearchResult[] | null = [];
    try {
      found = await searchMessages({
        query: text,
        isLatest,
        onProgress: (next) => {
          if (isLatest()) setProgress(next);
        },
      });
    } catch (error) {
      log.error('搜索失败:', error);
    }
    if (found === null || !isLatest()) return;
    setResults(found);
    setSearched(text);
    setSearching(false);
  }, []);

  useEffect(() => {
    const timer = setTimeout(() => void run(query), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [query, run]);

  const open = (result: SearchResult) => {
    const params = new URLSearchParams({
      agentId: result.agentId,
      sessionId: result.sessionId,
      // The text these results were found with, whatever the box holds meanwhile.
      highlight: searched,
      messageId: result.messageId,
      _t: String(Date.now()),
    });
    navigate(`/chat?${params.toString()}`);
  };

  const blank = !query.trim();
  let body;
  if (blank) {
    body = <S.Note data-testid="search-hint">{t('search.hint')}</S.Note>;
  } else if (searching) {
    const known = progress.total > 0;
    body = (
      <S.Progress role="status" data-testid="search-progress">
        <S.Line>
          <S.Spinner size={16} aria-hidden="true" />
          {known
            ? t('search.progress', { done: progress.done, total: progress.total })
            : t('search.searching')}
        </S.Line>
        <S.Track>
          <S.Fill style={{ width: known ? `${(progress.done / progress.total) * 100}%` : '0%' }} />
        </S.Track>
      </S.Progress>
    );
  } else if (searched && results.length === 0) {
    body = <S.Note data-testid="search-empty">{t('search.noResults')}</S.Note>;
  } else {
    body = (
      <S.Results data-testid="search-results">
        {results.map((result) => {
          const snippet = snippetOf(result.content, result.matchStart, result.matchEnd);
          return (
            <li key={`${result.sessionId}/${result.messageId}`}>
              <S.Result
                type="button"
                onClick={() => open(result)}
                data-session={result.sessionId}
                data-message={result.messageId}
              >
                <S.ResultHead>
                  <S.SessionTitle>{result.sessionTitle || t('chat.newSession')}</S.SessionTitle>
                  <S.Divider aria-hidden="true">|</S.Divider>
                  <S.AgentName>{result.agentName}</S.AgentName>
                </S.ResultHead>
                <S.Snippet>
                  {snippet.before}
                  <S.Match>{snippet.match}</S.Match>
                  {snippet.after}
                </S.Snippet>
              </S.Result>
            </li>
          );
        })}
      </S.Results>
    );
  }

  return (
    <S.Page data-screen="search">
      <S.Header>
        <S.Back
          type="button"
          onClick={() => navigate(-1)}
          aria-label={t('search.back')}
          title={t('search.back')}
          data-testid="search-back"
        >
          <ArrowLeft size={18} />
        </S.Back>
        <S.Box>
          <Search size={16} aria-hidden="true" />
          <input
            ref={input}
            type="search"
            value={query}
            placeholder={t('search.placeholder')}
            aria-label={t('search.placeholder')}
            onChange={(event) => setQuery(event.target.value)}
            data-testid="search-input"
          />
        </S.Box>
      </S.Header>
      <S.Body>{body}</S.Body>
    </S.Page>
  );
}

export default SearchPage;
