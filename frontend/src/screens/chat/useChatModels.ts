// The models and the quota the chat page offers: the user's own models, the system's models with
// the quota and purchase of system mode, and the rules a failed send of the page goes through
// (billing before retry; the system-busy prompt shows once per chat screen).
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { registerSendErrorRules, type Session } from '../../chat';
import { modelsApi, useDataChanged } from '../../gateway';
import { createLogger } from '../../logging';
import { classifySystemBusy } from './billing/errors';
import { createSystemBusyPrompt, handleSendError } from './billing/sendErrors';
import { useChatQuota } from './billing/useQuota';
import { usePurchase } from './billing/usePurchase';
import { checkSystemList } from './systemList';
import {
  normaliseList,
  normaliseSystemModel,
  normaliseUserModel,
  succeeded,
  type MenuModel,
} from './models';

const log = createLogger('ChatPage');

export function useChatModels(
  selected: Session | null,
  selectedRef: MutableRefObject<Session | null>,
) {
  const { t } = useTranslation();
  const quota = useChatQuota();
  const { load: loadQuota } = quota;
  const purchase = usePurchase();
  const navigate = useNavigate();
  const [userModels, setUserModels] = useState<MenuModel[]>([]);
  const userModelsRef = useRef(userModels);
  userModelsRef.current = userModels;
  const [systemModels, setSystemModels] = useState<MenuModel[]>([]);

  // The system-busy prompt is shown once per chat screen; the failed sends of the page go
  // through the billing rules before the retry rules.
  const { scheduleRefresh: scheduleQuotaRefresh } = quota;
  const [systemBusyPrompt] = useState(() =>
    createSystemBusyPrompt({
      t: (key) => t(key),
      userModels: () => userModelsRef.current,
      shownSession: () => selectedRef.current,
      openPurchase: () => purchase.show(),
      navigate: (path) => navigate(path),
    }),
  );
  useEffect(
    () =>
      registerSendErrorRules((_text, session, error) =>
        handleSendError(error, session, {
          t: (key) => t(key),
          shownInSystemMode: () => selectedRef.current?.useSystemMode === true,
          scheduleQuotaRefresh,
          prompt: systemBusyPrompt,
        }),
      ),
    [t, scheduleQuotaRefresh, systemBusyPrompt, selectedRef],
  );

  const loadUserModels = useCallback(() => {
    modelsApi
      .list()
      .then((answer) => {
        if (succeeded(answer)) setUserModels(normaliseList(answer?.data, normaliseUserModel));
      })
      .catch((error) => log.error('加载模型失败:', error));
  }, []);

  useEffect(() => {
    loadUserModels();
  }, [loadUserModels]);
  useDataChanged('model', loadUserModels);

  const loadSystemModels = useCallback(
    (session: Session) => {
      modelsApi
        .getSystemModels()
        .then((answer) => {
          if (!succeeded(answer)) return;
          const list = normaliseList(answer?.data, normaliseSystemModel);
          setSystemModels(list);
          // A model the system list no longer offers falls back to automatic choice; an empty
          // list also asks the user to go on with models of their own.
          const check = checkSystemList(list, session.useSystemMode, session.selectModelId);
          if (check.clearSelection)
            session
              .updateModelIdAsync(null)
              .catch((error) => log.error('清除失效模型失败:', error));
          if (check.empty) systemBusyPrompt(classifySystemBusy(true, { modelCount: list.length }));
        })
        .catch((error) => log.error('加载系统模型失败:', error));
    },
    [systemBusyPrompt],
  );

  const systemMode = selected?.useSystemMode === true;
  useEffect(() => {
    if (!selected || !systemMode) return;
    loadSystemModels(selected);
    loadQuota();
  }, [selected, systemMode, loadSystemModels, loadQuota]);

  return { quota, purchase, userModels, systemModels, loadSystemModels, systemMode };
}
