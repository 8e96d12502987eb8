export function SelectionOverlay({ monitorIndex }: { monitorIndex: number }) {
  return <div data-monitor-index={monitorIndex} className="selection-overlay" />;
}
