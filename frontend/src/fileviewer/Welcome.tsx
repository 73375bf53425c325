// What the main column shows before a folder is open.
import { FolderOpen } from 'lucide-react';
import styled from 'styled-components';
import { useFvT } from './i18n';
import { Centered } from './widgets';
import { chooseFolder } from './workspaceActions';

const Box = styled(Centered)`
  gap: 14px;
  h2 {
    font-size: 20px;
  }
  p {
    max-width: 460px;
    line-height: 1.6;
    font-size: 13px;
  }
  button {
    display: inline-flex;
    align-items: center;
    gap: 8px;
    padding: 8px 18px;
    border: none;
    border-radius: 8px;
    background: ${({ theme }) => theme.primary};
    color: ${({ theme }) => theme.onPrimary};
    font: inherit;
    font-size: 14px;
    cursor: pointer;
  }
`;

export function Welcome() {
  const t = useFvT();
  return (
    <Box>
      <FolderOpen size={48} strokeWidth={1.2} />
      <h2>{t('打开一个文件夹开始')}</h2>
      <p>
        {t(
          '选择一个项目文件夹，即可在左侧浏览文件、在右侧编辑内容。 支持多标签、Ctrl+S 保存、Git 变更对比与全项目高级搜索。',
        )}
      </p>
      <button type="button" onClick={() => void chooseFolder()}>
        <FolderOpen size={16} />
        {t('打开文件夹')}
      </button>
    </Box>
  );
}
