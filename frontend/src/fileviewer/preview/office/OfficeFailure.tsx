// The placeholder of a legacy office preview that failed: its own title, the reason, and the
// buttons to open the file elsewhere.
import { PreviewPlaceholder } from '../../editor/PreviewHost';
import { useFvT } from '../../i18n';
import type { WorkerLoaded } from '../worker';

export function OfficeFailure({
  title,
  template,
  error,
  loaded,
  path,
}: {
  title: string;
  /** The message around the error text, with its {{error}} place. */
  template: string;
  error: string;
  loaded: WorkerLoaded<unknown>;
  path: string;
}) {
  const t = useFvT();
  return (
    <PreviewPlaceholder
      title={t(title)}
      message={loaded.timedOut ? t(error) : t(template, { error })}
      path={path}
      size={loaded.size}
    />
  );
}
