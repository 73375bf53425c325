// The home screen's look: one centred column of cards.
import styled from 'styled-components';

export const Page = styled.div`
  height: 100%;
  overflow-y: auto;
  background: ${({ theme }) => theme.background};
  color: ${({ theme }) => theme.text};
`;

export const Column = styled.div`
  max-width: 880px;
  margin: 0 auto;
  padding: 28px 24px 40px;
  display: flex;
  flex-direction: column;
  gap: 16px;
  @media (max-width: 768px) {
    padding: 18px 14px 28px;
  }
`;

export const Greeting = styled.header`
  display: flex;
  flex-direction: column;
  gap: 4px;
  padding: 4px 2px 6px;
`;

export const Hello = styled.div`
  font-size: 15px;
  color: ${({ theme }) => theme.textSecondary};
`;

export const Name = styled.h1`
  margin: 0;
  font-size: 28px;
  font-weight: 700;
  line-height: 1.25;
  overflow-wrap: anywhere;
`;

export const TodayLine = styled.div`
  font-size: 13px;
  color: ${({ theme }) => theme.textSecondary};
`;

export const Card = styled.div`
  padding: 16px 18px;
  border-radius: 14px;
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.borderLight};
  box-shadow: ${({ theme }) => theme.shadows.card};
`;

export const CardHead = styled.div`
  display: flex;
  align-items: baseline;
  justify-content: space-between;
  margin-bottom: 10px;
`;

export const CardTitle = styled.div`
  font-size: 15px;
  font-weight: 600;
`;

export const Percent = styled.div`
  font-size: 22px;
  font-weight: 700;
  color: ${({ theme }) => theme.primary};
`;

export const Bar = styled.div`
  height: 8px;
  border-radius: 4px;
  overflow: hidden;
  background: rgba(${({ theme }) => theme.primaryRgb}, 0.12);
`;

export const BarFill = styled.div`
  height: 100%;
  border-radius: 4px;
  background: ${({ theme }) => theme.primaryGradient};
  transition: width 0.3s ease;
`;

export const Assistant = styled.div`
  display: flex;
  align-items: flex-start;
  gap: 12px;
`;

export const Avatar = styled.img`
  width: 40px;
  height: 40px;
  flex: none;
  border-radius: 50%;
  object-fit: cover;
  background: ${({ theme }) => theme.surfaceSoft};
`;

export const AgentName = styled.div`
  font-size: 14px;
  font-weight: 600;
  margin-bottom: 4px;
`;

export const Message = styled.div`
  font-size: 14px;
  line-height: 1.6;
  color: ${({ theme }) => theme.textSecondary};
  overflow-wrap: anywhere;
`;

export const SectionHead = styled.div`
  display: flex;
  align-items: center;
  justify-content: space-between;
  margin: 4px 2px 10px;
`;

export const SectionTitle = styled.h2`
  margin: 0;
  font-size: 16px;
  font-weight: 600;
`;

export const LinkButton = styled.button`
  border: none;
  background: none;
  padding: 4px 6px;
  font-size: 13px;
  color: ${({ theme }) => theme.primary};
  cursor: pointer;
  &:hover {
    text-decoration: underline;
  }
`;

export const SkillGrid = styled.div`
  display: grid;
  grid-template-columns: repeat(auto-fill, minmax(240px, 1fr));
  gap: 12px;
`;

export const SkillCard = styled.button`
  display: flex;
  flex-direction: column;
  gap: 8px;
  min-width: 0;
  padding: 14px;
  border-radius: 12px;
  text-align: left;
  cursor: pointer;
  font: inherit;
  color: ${({ theme }) => theme.text};
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.borderLight};
  box-shadow: ${({ theme }) => theme.shadows.card};
  transition:
    border-color 0.15s,
    transform 0.15s;
  &:hover {
    border-color: ${({ theme }) => theme.primary};
    transform: translateY(-1px);
  }
`;

export const SkillTop = styled.div`
  display: flex;
  align-items: center;
  gap: 10px;
  min-width: 0;
`;

export const SkillIcon = styled.img`
  width: 32px;
  height: 32px;
  flex: none;
  border-radius: 8px;
  object-fit: cover;
`;

export const SkillLetter = styled.div`
  width: 32px;
  height: 32px;
  flex: none;
  border-radius: 8px;
  display: flex;
  align-items: center;
  justify-content: center;
  font-size: 15px;
  font-weight: 700;
  color: ${({ theme }) => theme.onPrimary};
  background: ${({ theme }) => theme.primaryGradient};
`;

export const SkillName = styled.div`
  font-size: 14px;
  font-weight: 600;
  overflow: hidden;
  text-overflow: ellipsis;
  white-space: nowrap;
`;

export const SkillDescription = styled.div`
  font-size: 12px;
  line-height: 1.5;
  color: ${({ theme }) => theme.textSecondary};
  display: -webkit-box;
  -webkit-line-clamp: 2;
  -webkit-box-orient: vertical;
  overflow: hidden;
`;

export const SkillMeta = styled.div`
  display: flex;
  align-items: center;
  justify-content: space-between;
  gap: 8px;
  margin-top: auto;
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
`;

export const Rating = styled.span`
  display: inline-flex;
  align-items: center;
  gap: 4px;
`;

export const Stars = styled.span`
  color: #f59e0b;
  letter-spacing: 1px;
`;

export const Footer = styled.span`
  margin-left: auto;
  overflow: hidden;
  text-overflow: ellipsis;
  white-space: nowrap;
`;

export const EmptySkills = styled.div`
  display: flex;
  flex-direction: column;
  align-items: center;
  gap: 12px;
  padding: 24px 16px;
  border-radius: 14px;
  border: 1px dashed ${({ theme }) => theme.border};
  font-size: 13px;
  text-align: center;
  color: ${({ theme }) => theme.textSecondary};
`;

export const ExploreButton = styled.button`
  height: 32px;
  padding: 0 16px;
  border: none;
  border-radius: 16px;
  font-size: 13px;
  color: ${({ theme }) => theme.onPrimary};
  background: ${({ theme }) => theme.primary};
  cursor: pointer;
`;

export const Latest = styled.div`
  display: flex;
  align-items: flex-start;
  gap: 12px;
`;

export const Mark = styled.div<{ $done: boolean }>`
  width: 28px;
  height: 28px;
  flex: none;
  border-radius: 50%;
  display: flex;
  align-items: center;
  justify-content: center;
  font-size: 14px;
  font-weight: 700;
  color: ${({ theme, $done }) => ($done ? theme.success : theme.warning)};
  background: ${({ theme, $done }) => ($done ? theme.successLight : theme.warningLight)};
`;

export const TaskText = styled.div`
  margin-top: 4px;
  font-size: 13px;
  line-height: 1.5;
  color: ${({ theme }) => theme.textSecondary};
  overflow-wrap: anywhere;
`;
