// Small pieces the settings page and its sub-pages share.
import type { ReactNode } from 'react';
import { ChevronRight } from 'lucide-react';
import { EntryRow, Row, SwitchBox } from './styles';

export function Switch(props: {
  on: boolean;
  label: string;
  disabled?: boolean;
  onChange: (next: boolean) => void;
}) {
  return (
    <SwitchBox
      type="button"
      role="switch"
      aria-checked={props.on}
      aria-label={props.label}
      $on={props.on}
      disabled={props.disabled}
      onClick={() => props.onChange(!props.on)}
    />
  );
}

export function SwitchRow(props: {
  label: string;
  desc?: string;
  on: boolean;
  disabled?: boolean;
  onChange: (next: boolean) => void;
}) {
  return (
    <Row>
      <div className="main">
        <span className="label">{props.label}</span>
        {props.desc ? <span className="desc">{props.desc}</span> : null}
      </div>
      <Switch
        on={props.on}
        label={props.label}
        disabled={props.disabled}
        onChange={props.onChange}
      />
    </Row>
  );
}

export function Entry(props: {
  icon: ReactNode;
  label: string;
  desc?: ReactNode;
  danger?: boolean;
  disabled?: boolean;
  onClick: () => void;
}) {
  return (
    <EntryRow $danger={props.danger} disabled={props.disabled} onClick={props.onClick}>
      {props.icon}
      <span className="main">
        <span className="label">{props.label}</span>
        {props.desc ? <span className="desc">{props.desc}</span> : null}
      </span>
      <ChevronRight size={16} className="chevron" />
    </EntryRow>
  );
}
