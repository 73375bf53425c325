// The install button of a hub row and of the dialog: a spinner and "installing" while it runs.
import { useTranslation } from 'react-i18next';
import { Button, Spinner } from '../../ui/pageKitStyles';

export function InstallButton({
  installing,
  onInstall,
}: {
  installing: boolean;
  onInstall: () => void;
}) {
  const { t } = useTranslation();
  return (
    <Button
      type="button"
      $variant="primary"
      data-testid="install-button"
      disabled={installing}
      onClick={(event) => {
        event.stopPropagation();
        onInstall();
      }}
    >
      {installing ? <Spinner /> : null}
      {installing ? t('skillHub.installing') : t('skillHub.install')}
    </Button>
  );
}
